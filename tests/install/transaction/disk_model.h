#pragma once
// A model of what the disk holds in the places an installation changes, and of what a power cut
// may leave of a run's changes. It assumes only what Windows documents of a flush: a flush of a
// file writes its data and its metadata (its name among them) through to the disk; a flush of a
// directory writes its own metadata and its entries. Nothing else is durable: a cut may drop any
// change that no later flush covered, each on its own, in any combination (no order between
// unflushed changes is assumed), and a write that no flush covered may reach the disk only in
// part, sector by sector.
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "file_calls.h"

struct DiskObject {
    bool directory = false;
    std::string bytes;
};

// Each name (in capitals, a full path) with the object it names.
struct DiskState {
    std::map<std::wstring, uint32_t> names;
    std::map<std::wstring, std::wstring> spelled;  // each name as the program spelled it
    std::map<uint32_t, DiskObject> objects;

    // Applies the change as the disk would: names to objects, bytes into objects.
    void Apply(const DiskChange& change);
    // The same for a write, piece by piece (see WritePieceCount): each piece Dropped, Kept or Torn
    // (its whole sector damaged, neighbours' bytes in it too); every piece kept when empty.
    void ApplyPieces(const DiskChange& change, const std::vector<uint8_t>& pieces);
    // Drops the names whose folder is one of the directories given but is not there.
    void DropOrphans(const std::set<std::wstring>& directories);
    // The object at the name; 0 for none.
    uint32_t At(const std::wstring& name) const;
    // What the state holds, byte for byte, as one text: equal states give equal keys.
    std::string Key() const;
};

// The folder of a full path (without its last backslash), in capitals.
std::wstring FolderOf(const std::wstring& path);

// The pieces that a write may reach the disk in: its 512-byte sectors, or, for a write of more
// than eight sectors (a payload file's, whose bytes the program never reads back: only whether
// they are whole matters), its two halves. A sector of a small write that a cut interrupts may come
// back damaged: a sector is the disk's unit of writing, so whatever else lies in it is damaged too.
enum Piece : uint8_t { Dropped = 0, Kept = 1, Torn = 2 };
size_t WritePieceCount(const DiskChange& write);
bool MayTear(const DiskChange& write);
// What a damaged sector reads as.
constexpr char TornByte = '\xEE';

// For each change, whether a later flush among the changes covers it: a file's flush covers the
// file's making, its writes and its renames; a directory's flush covers its own making and every
// name made, renamed or removed in it.
std::vector<bool> Durable(const std::vector<DiskChange>& changes);

// The states a power cut after the changes may leave on top of the base, each once: every
// combination of the changes that no flush covered, kept or dropped, and for writes piece by
// piece (kept, dropped, or, for small writes, torn). Where there are more combinations than the limit, a sample of them drawn from the
// random source, always with the state that keeps everything and the one that keeps only what
// was flushed. *combinations receives how many there are (saturating), *sampled whether only a
// sample was taken.
struct CutStates {
    std::vector<DiskState> states;
    double combinations = 0;
    bool sampled = false;
};
CutStates StatesAfterCut(const DiskState& base, const std::vector<DiskChange>& changes, size_t limit,
                         std::mt19937_64& random, const std::set<std::wstring>& directories);

// The state a cut leaves that drops, of the changes that no flush covered, those the predicate
// names, and keeps everything else.
DiskState KeptExcept(const DiskState& base, const std::vector<DiskChange>& changes,
                     const std::function<bool(const DiskChange&)>& dropped, const std::set<std::wstring>& directories);

// Every change applied: what a kill leaves, and what the program sees.
DiskState Applied(const DiskState& base, const std::vector<DiskChange>& changes);

std::string Describe(const DiskChange& change);

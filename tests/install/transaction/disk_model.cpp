/*
 * Applies a run's recorded changes to an in-memory picture of names and objects, and works out
 * what a power cut may leave of them. Durable marks the changes a later flush covers.
 * StatesAfterCut turns every other change into units (one per write piece), walks or samples their
 * combinations, and replays each onto a copy of the base with Apply or ApplyPieces. It then drops
 * names left without their watched folder and keeps each distinct result once by its Key. Every
 * name edit here changes names (in capitals) and spelled together.
 */
#include "disk_model.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr uint64_t SectorSize = 512;
// Writes with more sector pieces than this are merged into LargeWritePieces runs, which keeps the
// number of combinations small for big writes.
constexpr size_t MostSectorPieces = 8;
constexpr size_t LargeWritePieces = 2;

// Only the names go; the object stays in objects, so a later Create or Rename that names it again
// finds its bytes.
void EraseNamesOf(DiskState& state, uint32_t object)
{
    for (auto entry = state.names.begin(); entry != state.names.end();) {
        if (entry->second == object) {
            state.spelled.erase(entry->first);
            entry = state.names.erase(entry);
        } else {
            ++entry;
        }
    }
}

void SetName(DiskState& state, const std::wstring& path, uint32_t object)
{
    const std::wstring name = Upper(path);
    state.names[name] = object;
    state.spelled[name] = path;
}

// The byte ranges [begin, end) of the write's pieces.
std::vector<std::pair<uint64_t, uint64_t>> PiecesOf(const DiskChange& write)
{
    // Each piece ends at the next sector boundary or at the write's end. A 1100-byte write at
    // offset 500 gives [500,512), [512,1024), [1024,1536) and [1536,1600). An empty write gives no
    // pieces.
    const uint64_t begin = write.offset, end = write.offset + write.bytes.size();
    std::vector<std::pair<uint64_t, uint64_t>> sectors;
    for (uint64_t at = begin; at < end;) {
        const uint64_t next = std::min(end, (at / SectorSize + 1) * SectorSize);
        sectors.push_back({at, next});
        at = next;
    }
    // Past MostSectorPieces, the sectors are merged into equal runs of whole sectors. A 2 MiB
    // write at offset 0 has 4096 pieces and becomes [0, 1 MiB) and [1 MiB, 2 MiB); 9 sectors split
    // as sectors 0-3 and 4-8.
    if (sectors.size() <= MostSectorPieces) return sectors;
    std::vector<std::pair<uint64_t, uint64_t>> runs;
    for (size_t k = 0; k < LargeWritePieces; ++k) {
        const size_t first = sectors.size() * k / LargeWritePieces;
        const size_t last = sectors.size() * (k + 1) / LargeWritePieces - 1;
        runs.push_back({sectors[first].first, sectors[last].second});
    }
    return runs;
}

void WriteRange(DiskObject& object, const DiskChange& write, uint64_t begin, uint64_t end)
{
    // Grows the object with zeros up to the piece's end, so a kept piece past a dropped one leaves
    // zeros in the dropped range beyond the old end.
    if (object.bytes.size() < end) object.bytes.resize(end, '\0');
    object.bytes.replace(begin, end - begin, write.bytes, begin - write.offset, end - begin);
}

// The whole sector that holds the piece, damaged.
void TearSector(DiskObject& object, uint64_t begin)
{
    // Fills the whole sector, bytes outside this write and past the old end included: a torn
    // 10-byte write at offset 0 leaves a 512-byte object.
    const uint64_t sector = begin / SectorSize * SectorSize;
    if (object.bytes.size() < sector + SectorSize) object.bytes.resize(sector + SectorSize, '\0');
    object.bytes.replace(sector, SectorSize, SectorSize, TornByte);
}

}  // namespace

std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? L"" : Upper(path.substr(0, slash));
}

uint32_t DiskState::At(const std::wstring& name) const
{
    const auto found = names.find(Upper(name));
    return found == names.end() ? 0 : found->second;
}

void DiskState::Apply(const DiskChange& change) { ApplyPieces(change, {}); }

void DiskState::ApplyPieces(const DiskChange& change, const std::vector<uint8_t>& pieces)
{
    switch (change.change) {
    case Change::Create:
        SetName(*this, change.path, change.object);
        objects[change.object];
        break;
    case Change::Write: {
        DiskObject& object = objects[change.object];
        const auto ranges = PiecesOf(change);
        for (size_t k = 0; k < ranges.size(); ++k) {
            // An empty choice list keeps each piece; otherwise pieces needs one entry per range,
            // and a Dropped piece leaves the object unchanged.
            const uint8_t piece = pieces.empty() ? static_cast<uint8_t>(Kept) : pieces[k];
            if (piece == Kept) WriteRange(object, change, ranges[k].first, ranges[k].second);
            if (piece == Torn) TearSector(object, ranges[k].first);
        }
        break;
    }
    case Change::Rename:
        // Every old name goes first, so after a rename the object has only the new name.
        EraseNamesOf(*this, change.object);
        SetName(*this, change.path, change.object);
        break;
    case Change::Remove:
        EraseNamesOf(*this, change.object);
        break;
    case Change::MakeDirectory:
        SetName(*this, change.path, change.object);
        objects[change.object].directory = true;
        break;
    case Change::RemoveDirectory: {
        // Only an empty directory goes: where the removal of what it held did not reach the disk,
        // neither did its own.
        const std::wstring removed = Upper(change.path);
        // Any name directly inside the directory keeps it in place; so does a missing name or one
        // that names a file.
        const bool empty = std::none_of(names.begin(), names.end(), [&](const auto& entry) { return FolderOf(entry.first) == removed; });
        const auto found = names.find(removed);
        if (empty && found != names.end() && objects[found->second].directory) {
            spelled.erase(found->first);
            names.erase(found);
        }
        break;
    }
    case Change::Truncate:
        objects[change.object].bytes.resize(change.offset, '\0');
        break;
    case Change::Flush:
        break;
    }
}

void DiskState::DropOrphans(const std::set<std::wstring>& directories)
{
    for (auto entry = names.begin(); entry != names.end();) {
        const std::wstring folder = FolderOf(entry->first);
        const auto parent = names.find(folder);
        // A name is dropped only when its direct folder is a watched directory whose name is
        // missing or names a file; names in other folders stay.
        const bool orphan = directories.count(folder) && (parent == names.end() || !objects[parent->second].directory);
        if (orphan) {
            spelled.erase(entry->first);
            entry = names.erase(entry);
        } else {
            ++entry;
        }
    }
}

std::string DiskState::Key() const
{
    std::string key;
    for (const auto& [name, object] : names) {
        key += Narrow(name);
        key += '\n';
        const auto found = objects.find(object);
        if (found == objects.end() || found->second.directory) {
            key += "<directory>\n";
        } else {
            // Files carry their object number, length and a hash of their bytes, so the same bytes
            // under another identity give another key.
            key += std::to_string(object) + ":" + std::to_string(found->second.bytes.size()) + ":" +
                   std::to_string(std::hash<std::string>()(found->second.bytes)) + "\n";
        }
    }
    return key;
}

size_t WritePieceCount(const DiskChange& write) { return PiecesOf(write).size(); }

bool MayTear(const DiskChange& write)
{
    return write.bytes.size() <= MostSectorPieces * SectorSize && PiecesOf(write).size() <= MostSectorPieces;
}

std::vector<bool> Durable(const std::vector<DiskChange>& changes)
{
    std::vector<bool> durable(changes.size(), false);
    for (size_t j = 0; j < changes.size(); ++j) {
        const DiskChange& flush = changes[j];
        if (flush.change != Change::Flush) continue;
        const std::wstring flushed = Upper(flush.path);
        for (size_t i = 0; i < j; ++i) {
            const DiskChange& change = changes[i];
            bool covered = false;
            if (!flush.directory) {
                covered = change.object == flush.object && (change.change == Change::Create || change.change == Change::Write ||
                                                             change.change == Change::Rename || change.change == Change::Truncate);
            } else if (change.change == Change::Rename) {
                // A directory flush covers a rename only when both the old and the new name lie in
                // it; a move between folders stays unflushed.
                covered = FolderOf(change.path) == flushed && FolderOf(change.from) == flushed;
            } else if (change.change == Change::MakeDirectory && Upper(change.path) == flushed) {
                covered = true;
            } else if (change.change != Change::Write && change.change != Change::Flush && change.change != Change::Truncate) {
                covered = FolderOf(change.path) == flushed;
            }
            if (covered) durable[i] = true;
        }
    }
    return durable;
}

DiskState Applied(const DiskState& base, const std::vector<DiskChange>& changes)
{
    DiskState state = base;
    for (const DiskChange& change : changes) state.Apply(change);
    return state;
}

CutStates StatesAfterCut(const DiskState& base, const std::vector<DiskChange>& changes, size_t limit,
                         std::mt19937_64& random, const std::set<std::wstring>& directories)
{
    const std::vector<bool> durable = Durable(changes);
    // One unit for each change that a cut may drop, or for each piece of such a write, with the
    // number of its choices.
    std::vector<size_t> firstUnit(changes.size(), 0);
    std::vector<uint8_t> choices;
    for (size_t i = 0; i < changes.size(); ++i) {
        // Index of change i's first unit in choices; changes without units still get one, which is
        // never read for them.
        firstUnit[i] = choices.size();
        if (changes[i].change == Change::Flush || durable[i]) continue;
        if (changes[i].change != Change::Write) {
            choices.push_back(2);
            continue;
        }
        const uint8_t options = MayTear(changes[i]) ? 3 : 2;
        choices.insert(choices.end(), WritePieceCount(changes[i]), options);
    }
    CutStates cut;
    cut.combinations = 1;
    // Saturates at 1e300 instead of overflowing: units of 2, 3 and 2 choices give 12.
    for (uint8_t options : choices) cut.combinations = std::min(1e300, cut.combinations * options);
    std::vector<std::vector<uint8_t>> masks;
    if (cut.combinations <= static_cast<double>(limit)) {
        std::vector<uint8_t> mask(choices.size(), Dropped);
        // An odometer from all Dropped: unit 0 counts up and, on reaching its number of choices,
        // resets and carries. Units of 2 and 3 give (0,0), (1,0), (0,1), (1,1), (0,2), (1,2); no
        // units give one empty mask.
        for (;;) {
            masks.push_back(mask);
            size_t u = 0;
            while (u < mask.size() && ++mask[u] == choices[u]) mask[u++] = Dropped;
            if (u == mask.size()) break;
        }
    } else {
        // The all-kept and all-dropped masks come first, then random ones up to the limit;
        // duplicates are removed later by Key.
        cut.sampled = true;
        masks.push_back(std::vector<uint8_t>(choices.size(), Kept));
        masks.push_back(std::vector<uint8_t>(choices.size(), Dropped));
        while (masks.size() < limit) {
            std::vector<uint8_t> mask(choices.size());
            for (size_t u = 0; u < choices.size(); ++u) mask[u] = static_cast<uint8_t>(random() % choices[u]);
            masks.push_back(mask);
        }
    }
    // The state that keeps everything comes first: what a kill leaves.
    std::stable_partition(masks.begin(), masks.end(), [](const std::vector<uint8_t>& mask) {
        return std::all_of(mask.begin(), mask.end(), [](uint8_t piece) { return piece == Kept; });
    });
    // seen starts empty, so the all-kept mask moved to the front always yields the first state.
    std::set<std::string> seen;
    for (const std::vector<uint8_t>& mask : masks) {
        DiskState state = base;
        for (size_t i = 0; i < changes.size(); ++i) {
            const DiskChange& change = changes[i];
            if (change.change == Change::Flush) continue;
            // Durable changes apply whole whatever the mask says; a write reads one mask entry per
            // piece from firstUnit[i].
            if (durable[i]) {
                state.Apply(change);
            } else if (change.change == Change::Write) {
                const size_t pieces = WritePieceCount(change);
                state.ApplyPieces(change, std::vector<uint8_t>(mask.begin() + firstUnit[i], mask.begin() + firstUnit[i] + pieces));
            } else if (mask[firstUnit[i]] == Kept) {
                state.Apply(change);
            }
        }
        // Taken before the key, so masks differing only under a missing watched folder give one
        // state.
        state.DropOrphans(directories);
        if (seen.insert(state.Key()).second) cut.states.push_back(std::move(state));
    }
    return cut;
}

DiskState KeptExcept(const DiskState& base, const std::vector<DiskChange>& changes,
                     const std::function<bool(const DiskChange&)>& dropped, const std::set<std::wstring>& directories)
{
    const std::vector<bool> durable = Durable(changes);
    DiskState state = base;
    for (size_t i = 0; i < changes.size(); ++i) {
        if (durable[i] || !dropped(changes[i])) state.Apply(changes[i]);
    }
    state.DropOrphans(directories);
    return state;
}

std::string Describe(const DiskChange& change)
{
    const std::string object = "#" + std::to_string(change.object);
    switch (change.change) {
    case Change::Create: return "create " + object + " " + Narrow(change.path);
    case Change::Write:
        return "write " + std::to_string(change.bytes.size()) + " bytes at " + std::to_string(change.offset) + " into " + object;
    case Change::Rename: return "rename " + object + " " + Narrow(change.from) + " -> " + Narrow(change.path);
    case Change::Remove: return "remove " + object + " " + Narrow(change.path);
    case Change::MakeDirectory: return "make directory " + Narrow(change.path);
    case Change::RemoveDirectory: return "remove directory " + Narrow(change.path);
    case Change::Flush: return std::string("flush ") + (change.directory ? "directory " : "") + object + " " + Narrow(change.path);
    case Change::Truncate: return "end of " + object + " set at " + std::to_string(change.offset);
    }
    return "?";
}

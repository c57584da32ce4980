#pragma once
// An owned COM interface pointer, released at the end of its life.
template <typename Interface>
class ComPointer {
public:
    ComPointer() = default;
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    ~ComPointer()
    {
        if (pointer_) pointer_->Release();
    }
    // Where a call that returns the interface puts it (as void** or as a pointer of the type the
    // call declares); the pointer must be empty.
    void** Slot() { return reinterpret_cast<void**>(&pointer_); }
    template <typename Declared>
    Declared** SlotAs()
    {
        return reinterpret_cast<Declared**>(&pointer_);
    }
    Interface* Get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    bool IsEmpty() const { return pointer_ == nullptr; }

private:
    Interface* pointer_ = nullptr;
};

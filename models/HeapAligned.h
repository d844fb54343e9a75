#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace PyraneLib
{

// A base that gives a class aligned, zero-filled heap storage: models that hold vector state are
// allocated on an Alignment-byte boundary whatever their own alignment says.
template <std::size_t Alignment> class HeapAligned
{
public:
    static void* operator new(std::size_t size)
    {
        void* block = ::operator new (size, std::align_val_t{Alignment});
        std::memset(block, 0, size);
        return block;
    }
    static void operator delete(void* block) noexcept { ::operator delete (block, std::align_val_t{Alignment}); }
    // A class whose own alignment is larger (a member aligned to a cache line, say) is allocated
    // through these, on the larger boundary: the compiler may then store its members with wider
    // aligned moves.
    static void* operator new(std::size_t size, std::align_val_t alignment)
    {
        void* block = ::operator new(size, wider(alignment));
        std::memset(block, 0, size);
        return block;
    }
    static void operator delete(void* block, std::align_val_t alignment) noexcept
    {
        ::operator delete(block, wider(alignment));
    }

protected:
    HeapAligned() = default;
    ~HeapAligned() = default;

private:
    static std::align_val_t wider(std::align_val_t alignment) noexcept
    {
        return std::align_val_t{std::max(static_cast<std::size_t>(alignment), Alignment)};
    }
};

using HeapAlignedSSE = HeapAligned<16>;
using HeapAlignedAVX = HeapAligned<32>;

} // namespace PyraneLib

#pragma once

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

protected:
    HeapAligned() = default;
    ~HeapAligned() = default;
};

using HeapAlignedSSE = HeapAligned<16>;
using HeapAlignedAVX = HeapAligned<32>;

} // namespace PyraneLib

/*
 * Exercises reference counts, events that hold a payload, zero-filled blocks and aligned buffers,
 * then checks some type aliases while compiling. The two helper types record their own destruction
 * in static members, because the objects are gone by the time a test looks. Those records outlive
 * a test, so each test that uses them resets them first.
 */
#include "core/AlignedBuffer.h"
#include "core/Event.h"
#include "core/HeapBlock.h"
#include "core/ReferenceCountedObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{

struct Resource : Pyrane::ReferenceCountedObject<Resource>
{
    static inline std::vector<const char*> log;
    ~Resource() override { log.push_back("deleted"); }
    void releaseResources() override { log.push_back("released"); }
};

struct Payload : Pyrane::EventPayload
{
    static inline int deleted = 0;
    ~Payload() override { ++deleted; }
};

} // namespace

TEST(ReferenceCounting, LastReleaseFreesResourcesThenDeletes)
{
    Resource::log.clear();
    auto* r = new Resource;
    // A new object starts at zero, not one, so it belongs to nobody until the first increment.
    EXPECT_EQ(r->getReferenceCount(), 0);
    r->incReferenceCount();
    r->incReferenceCount();
    r->decReferenceCount(); // from 2: still alive
    EXPECT_TRUE(Resource::log.empty());
    EXPECT_EQ(r->getReferenceCount(), 1);
    r->decReferenceCount(); // from 1: released, then deleted
    EXPECT_EQ(Resource::log, (std::vector<const char*>{"released", "deleted"}));
}

TEST(ReferenceCounting, EventsHoldTheirPayload)
{
    Payload::deleted = 0;
    {
        // The event takes a raw pointer and counts itself as a holder, so the copy brings the
        // count to 2.
        Pyrane::Event event(new Payload, "ProgramChanged");
        Pyrane::Event copy(event);
        EXPECT_EQ(copy.getPayload()->getReferenceCount(), 2);
        EXPECT_EQ(copy.getName(), "ProgramChanged");
    }
    // Both events end with the inner scope, yet the payload is deleted once, by the last holder.
    EXPECT_EQ(Payload::deleted, 1);
}

TEST(HeapBlocks, GrowZeroedAndCopyFloats)
{
    Pyrane::HeapBlock<int> block(4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(block[i], 0);
    block[3] = 7;
    // Growing keeps elements 0 to 3 and zeroes the added 4 to 7.
    block.setSize(8);
    EXPECT_EQ(block[3], 7);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(block[i], 0);
    block.setSize(0);
    EXPECT_EQ(block.getData(), nullptr);

    const float source[] = {1.0f, -2.5f, 3.0f};
    float* copy = Pyrane::copyFloatArray(source, 3);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy[1], -2.5f);
    // The copy belongs to the caller and is released with free, not delete[].
    std::free(copy);
    EXPECT_EQ(Pyrane::copyFloatArray(source, 0), nullptr);
}

TEST(AlignedBuffers, AreZeroedOnSixteenByteBoundaries)
{
    // Sizes on both sides of 16 show that alignment does not depend on the size being a multiple
    // of it.
    for (size_t bytes : {1u, 15u, 16u, 100u, 4096u})
    {
        Pyrane::AlignedBuffer buffer(bytes);
        ASSERT_NE(buffer.get(), nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.get()) % 16, 0u);
        for (size_t i = 0; i < bytes; ++i)
            ASSERT_EQ(buffer.as<unsigned char>()[i], 0);
    }
    Pyrane::AlignedBufferPair pair;
    EXPECT_TRUE(pair.first.allocate(64));
    // A request for zero bytes succeeds but leaves a null pointer, so success alone does not
    // promise memory.
    EXPECT_TRUE(pair.second.allocate(0));
    EXPECT_EQ(pair.second.get(), nullptr);
}

#include "core/PyraneLib.h"

#include <type_traits>

// The circuit library's names must be the core types themselves, so values cross without copies.
static_assert(std::is_same_v<PyraneLib::String, Pyrane::String>);
static_assert(std::is_same_v<PyraneLib::Variant, Pyrane::Variant>);
static_assert(std::is_same_v<PyraneLib::Array<PyraneLib::NamedVariant>, Pyrane::Array<Pyrane::NamedVariant>>);
static_assert(std::is_same_v<PyraneLib::CharPointer<0>, Pyrane::String::Buffer>);

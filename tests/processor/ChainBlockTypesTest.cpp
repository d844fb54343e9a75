/*
 * Runs cabinet blocks behind their ports to show when a cabinet or model change takes effect.
 * Changes go in through the port or the queue, `play` processes one block of 64 samples in place,
 * and the block then reports whether an engine plays its convolver. The order matters: the
 * convolver checks read the state that the last processed block left.
 */
#include <gtest/gtest.h>

#include "processor/BlockPort.h"
#include "processor/CabinetChangeQueue.h"
#include "processor/ChainBlockTypes.h"

#include <vector>

using namespace Pyrane;

namespace
{
struct Chain
{
    Chain() { block.setBlockSize(64); }
    void play()
    {
        std::vector<float> x(64, 0.0f);
        block.processMono(x.data(), x.data(), 64);
    }
    CabSimulatorBlock block{44100.0f};
    ProgrammableBlockPort<CabSimulatorBlock> port{block};
};
} // namespace

TEST(ChainBlockTypes, TheCabinetLockLoadsTheAmplifiersCabinetIntoBothEngines)
{
    Chain chain;
    chain.port.setParameterValue(CabSimulator::CabModel, 1.0f);
    chain.port.setParameterValue(CabSimulator::Cab2Model, 1.0f);
    chain.play();
    // Without this step the last two checks could pass even if the convolver had never been
    // playing.
    ASSERT_TRUE(chain.block.playsConvolver(0));
    CabinetChangeQueue::applyCabinet(chain.port, 3);
    EXPECT_EQ(chain.block.getMetadataValue("InternalCabinet").getString().toStdString(), "Cab 3");
    EXPECT_EQ(chain.block.getMetadataValue("InternalCabinet2").getString().toStdString(), "Cab 3");
    chain.play();
    EXPECT_FALSE(chain.block.playsConvolver(0));
    EXPECT_FALSE(chain.block.playsConvolver(1));
}

TEST(ChainBlockTypes, AQueuedModelChangeIsPlayedFromTheBlockAfterTheService)
{
    Chain a, b;
    CabinetChangeQueue queue;
    queue.requestModel(1, 1, 1.0f);
    // Playing before the service shows that a queued request alone does not reach the block.
    b.play();
    EXPECT_FALSE(b.block.playsConvolver(1));
    queue.applyPending({&a.port, &b.port});
    b.play();
    EXPECT_TRUE(b.block.playsConvolver(1));
    EXPECT_FALSE(a.block.playsConvolver(1));
}

TEST(ChainBlockTypes, TheCabinetBlockRefusesANullCabinetName)
{
    Chain chain;
    const Result r = chain.port.setMetadataValue("InternalCabinet", Variant());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message.toStdString(), "InternalCabinet metadata value must be a string value");
    // The refused write must leave the earlier name in place.
    EXPECT_EQ(chain.block.getMetadataValue("InternalCabinet").getString().toStdString(), "Cab 1");
}

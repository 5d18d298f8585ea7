// Frames from the test encoder through the frame decoder: every coding type
// at every block edge from 1 to 8, with one and with two buffers, decodes to
// the encoder's picture and reads exactly the frame's bytes.
#include "frame_codec_fixture.h"

using namespace codec_test;

namespace {

Picture target_for(int type, std::mt19937& rng, const Picture& cur, const Picture& prev, int w, int h, int pitch) {
    if (type == 1 || type == 3) return key_picture(rng, w, h, pitch);
    return changed_picture(rng, type == 2 ? cur : prev, w, h, pitch);
}

}  // namespace

TEST_F(FrameCodecTest, RandomPicturesRoundTripForEveryTypeEdgeAndBufferCount) {
    std::mt19937 rng(2501);
    Encoded total;
    for (bool two : {false, true})
        for (int pitch : {320, 328})
            for (int type = 1; type <= 4; type++)
                for (int edge = 1; edge <= 8; edge++) {
                    if (pitch != 320 && edge != 8) continue;  // the pitch matters for the choice of path only
                    SCOPED_TRACE(testing::Message() << "buffers " << (two ? 2 : 1) << " pitch " << pitch << " type "
                                                    << type << " edge " << edge);
                    use_buffers(two);
                    wr32(play::pitch, (u32)pitch);
                    put_picture(kPictureA, key_picture(rng, 320, 190, pitch));
                    put_picture(kPictureB, key_picture(rng, 320, 190, pitch));
                    for (int frame = 0; frame < 3; frame++) {
                        EncodeOptions s;
                        s.type = frame == 0 ? 1 + 2 * (int)(rng() % 2) : type;
                        s.edge = frame == 0 ? 8 : edge;
                        s.pitch = pitch;
                        s.width = edge + (int)(rng() % 64);
                        s.height = edge + (int)(rng() % 48);
                        Picture t = target_for(s.type, rng, picture(current()), picture(previous()), s.width,
                                               s.height, pitch);
                        Encoded e = round_trip(s, t, rng);
                        if (frame == 0) continue;
                        total.fills += e.fills, total.keeps += e.keeps, total.copies += e.copies;
                        total.overlapping_copies += e.overlapping_copies, total.raw += e.raw, total.splits += e.splits;
                        if (edge == 1 || edge == 2 || edge == 4 || edge == 8) {
                            // Edges that halve down to 1 reach the target in the grid.
                            int gw = s.width / edge * edge, gh = s.height / edge * edge, wrong = 0;
                            for (int y = 0; y < gh; y++)
                                for (int x = 0; x < gw; x++) wrong += t[y * pitch + x] != e.picture[y * pitch + x];
                            EXPECT_EQ(wrong, 0) << "the encoder reached its target";
                        }
                    }
                }
    // Every kind of leaf was exercised.
    EXPECT_GT(total.fills, 100);
    EXPECT_GT(total.keeps, 100);
    EXPECT_GT(total.copies, 100);
    EXPECT_GT(total.overlapping_copies, 10);
    EXPECT_GT(total.raw, 100);
    EXPECT_GT(total.splits, 100);
}

// 30 frames of 320 x 200 of all four types, most of them in 8 x 8 blocks
// (the fast routines), the others at edges 1 to 7 (the generic path),
// played into two buffers and then into one.
TEST_F(FrameCodecTest, ThirtyFullFramesEndToEnd) {
    std::mt19937 rng(2502);
    install_callbacks();
    int types_seen[5] = {};
    for (int frame = 0; frame < 30; frame++) {
        if (frame == 0 || frame == 15) {
            use_buffers(frame == 0);
            put_picture(kPictureA, Picture(kBytes, 0));
            put_picture(kPictureB, Picture(kBytes, 0));
        }
        EncodeOptions s;
        s.type = frame % 15 == 0 ? 1 : frame % 15 == 1 ? 3 : 1 + (int)(rng() % 4);
        s.edge = rng() % 3 ? 8 : 1 + (int)(rng() % 7);
        types_seen[s.type]++;
        Picture t = target_for(s.type, rng, picture(current()), picture(previous()), 320, 200, 320);
        calls.clear();
        SCOPED_TRACE(testing::Message() << "frame " << frame << " type " << s.type << " edge " << s.edge);
        u32 decoded_into = current();
        round_trip(s, t, rng);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].eax, decoded_into);
    }
    for (int type = 1; type <= 4; type++) EXPECT_GT(types_seen[type], 2) << type;
}

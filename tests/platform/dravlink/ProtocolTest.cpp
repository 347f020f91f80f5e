/*
 * Checks the frame format by encoding a sample frame, feeding its bytes to a FrameParser and
 * looking at what comes out. Bytes go in through Feed and frames are taken with Next until it
 * gives nothing; Broken then tells a damaged stream from one that is merely incomplete. The damage
 * test overwrites bytes at fixed offsets, so it depends on the sample's field order. The last test
 * checks the dispatch table's size and its lookup by dispid.
 */
#include <gtest/gtest.h>

#include "dravlink/DispatchTable.h"
#include "dravlink/Protocol.h"

using namespace dravlink::proto;

namespace {

Frame Sample() {
    Frame f;
    f.kind = Kind::Event;
    f.id = 7;
    f.code = 13;
    // The last text holds a zero byte and 0xFF, so its length of 5 is given explicitly; without it
    // the string would end before its first character.
    f.fields = {Field::Of(-5), Field::Of(2.5f), Field::Of(std::string("DEVICEID:D1 ALARM:TYPE:13")),
                Field::Of(std::string("\0bin\xff", 5))};
    return f;
}

}  // namespace

TEST(Protocol, RoundTripsWhetherBytesArriveAtOnceOrOneByOne) {
    const std::string bytes = EncodeFrame(Sample()) + EncodeFrame(Sample());
    for (std::size_t chunk : {bytes.size(), std::size_t{1}, std::size_t{7}}) {
        FrameParser p;
        std::vector<Frame> got;
        for (std::size_t i = 0; i < bytes.size(); i += chunk) {
            // The last chunk may be shorter. Next is called until empty because one Feed can
            // complete several frames, as when both arrive at once.
            p.Feed(bytes.data() + i, std::min(chunk, bytes.size() - i));
            while (auto f = p.Next()) got.push_back(*f);
        }
        ASSERT_EQ(got.size(), 2u) << chunk;
        EXPECT_FALSE(p.Broken());
        EXPECT_EQ(got[1].kind, Kind::Event);
        EXPECT_EQ(got[1].id, 7u);
        EXPECT_EQ(got[1].code, 13u);
        EXPECT_EQ(got[1].Int(0), -5);
        EXPECT_FLOAT_EQ(got[1].Float(1), 2.5f);
        EXPECT_EQ(got[1].Text(2), "DEVICEID:D1 ALARM:TYPE:13");
        EXPECT_EQ(got[1].Text(3), std::string("\0bin\xff", 5));
        // Missing or mistyped fields read as zero or empty.
        EXPECT_EQ(got[1].Int(2), 0);
        EXPECT_EQ(got[1].Text(9), "");
    }
}

TEST(Protocol, BrokenStreamsStopTheParser) {
    // The offset is that of the byte to overwrite; the last case ignores it and is picked by its
    // name.
    struct Case { const char* what; std::size_t at; char value; };
    const Case cases[] = {
        {"magic", 0, 'X'}, {"version", 2, 9}, {"kind", 3, 0}, {"kind", 3, 5},
        {"length over the limit", 15, 0x7F},
        {"field type", 16, 'z'},
        {"text length past the payload", 0, 0},
    };
    for (const Case& c : cases) {
        std::string bytes = EncodeFrame(Sample());
        if (std::string(c.what) == "text length past the payload") {
            // The header takes 16 bytes, the integer and the float 5 each, and the text's type
            // byte 1, so its length starts at offset 27.
            bytes[16 + 5 + 5 + 1] = 0x7F;  // third field's length
        } else {
            bytes[c.at] = c.value;
        }
        FrameParser p;
        p.Feed(bytes.data(), bytes.size());
        EXPECT_FALSE(p.Next().has_value()) << c.what;
        EXPECT_TRUE(p.Broken()) << c.what;
        p.Feed(bytes.data(), bytes.size());  // nothing more is taken once broken
        EXPECT_FALSE(p.Next().has_value()) << c.what;
    }
}

TEST(Protocol, IncompleteFrameWaitsForTheRest) {
    const std::string bytes = EncodeFrame(Sample());
    FrameParser p;
    p.Feed(bytes.data(), bytes.size() - 1);
    EXPECT_FALSE(p.Next().has_value());
    EXPECT_FALSE(p.Broken());
    p.Feed(bytes.data() + bytes.size() - 1, 1);
    EXPECT_TRUE(p.Next().has_value());
}

TEST(DispatchTable, HoldsFivePropertiesAndSeventyMethods) {
    EXPECT_EQ(dravlink::Properties().size(), 5u);
    EXPECT_EQ(dravlink::Methods().size(), 70u);
    for (const auto& m : dravlink::Methods()) {
        // Compares addresses, so a dispid used twice would fail for one of its two entries.
        EXPECT_EQ(dravlink::FindMethod(m.dispid), &m);
        EXPECT_EQ(dravlink::FindProperty(m.dispid), nullptr) << m.name;
    }
}

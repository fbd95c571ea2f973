#include "Internet.h"

#include "RecordingMessageSink.h"

#include <gtest/gtest.h>

using namespace vornex;
using vornex::test::ScopedRecordingSink;

TEST(IsInternetConnected, OfflineTellsTheClerkOnlyWhenAsked) {
    ScopedRecordingSink sink;
    setInternetStateOverride(false);
    EXPECT_FALSE(IsInternetConnected(false));
    EXPECT_TRUE(sink->shown.isEmpty());
    EXPECT_FALSE(IsInternetConnected(true));
    ASSERT_EQ(sink->shown.size(), 1);
    EXPECT_EQ(sink->shown[0].kind, MessageKind::Error);
    EXPECT_EQ(
        sink->shown[0].text,
        QStringLiteral("インターネットに接続されていません!!\r\nこの機能はご利用いただけません"));

    setInternetStateOverride(true);
    EXPECT_TRUE(IsInternetConnected(true));
    EXPECT_EQ(sink->shown.size(), 1);
    setInternetStateOverride(std::nullopt);
}

/*
 * Checks that StatusText returns each tabled device status code's message byte for byte, odd
 * spaces and punctuation included. Every untabled code, negatives and both int32 extremes among
 * them, must give the generic other-error message.
 */
#include "StatusTextUnit.h"

#include <gtest/gtest.h>

TEST(StatusText, TextsAreExactlyAsTheTableHasThem) {
    struct Case {
        int32_t code;
        const char* text;
    } cases[] = {
        {0, "操作状态：操作成功."},
        {1, "操作状态：失败."},
        {4, "操作状态：通讯错误 ."},
        {5, "操作状态：地址错 ."},
        {7, "操作状态：数据错误(如以ASCII码方式写入时字符."},
        {12, "操作状态：无法获得USB设备参数，需安装设备及驱动."},
        {40, "操作状态：非注销卡,无法写柜锁卡."},
        {51, "操作状态：非空白卡"},
        {237, "操作状态：FIFO溢出!"},
        {242, "操作状态：Transfer错误!"},
        {244, "操作状态：接收的数据字节错误 !"},
        {252, "操作状态：验证密码失败!"},
        {255, "操作状态：无卡!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusText(c.code), c.text) << c.code;
}

TEST(StatusText, CodesOutsideTheTableAreOtherErrors) {
    for (int32_t code : {15, 42, 233, 234, 236, 243, 249, 256, -1, INT32_MIN, INT32_MAX})
        EXPECT_EQ(StatusText(code), "操作状态：其他错误!") << code;
}

// Windows-1251 bytes and Qt's text: one byte is one character, and a character the code page
// cannot hold becomes one "?".
#include "platform/Codec.h"

#include <gtest/gtest.h>
#include <QString>
#include <QStringDecoder>
#include <string>

#include "TableRows.h"

namespace orvenda {
namespace {

using test::PrintTo;

// The expected bytes are a std::string and not a const char*, so that a row can hold a zero byte:
// the last row passes the length 4 itself, as a plain literal would end at its leading "\0".
struct EncodeCase {
    const char* name;
    QString text;
    std::string bytes;
};

class EncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, GivesTheCodePagesBytes) {
    EXPECT_EQ(ToCp1251(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    ToCp1251, EncodeTest,
    ::testing::Values(
        EncodeCase{"Empty", QString(), ""},
        EncodeCase{"AsciiAsItIs", QStringLiteral("09.03.2024 Meeting $$ 5%"),
                   "09.03.2024 Meeting $$ 5%"},
        EncodeCase{"Cyrillic", QStringLiteral("Привет, Ёжик"),
                   "\xCF\xF0\xE8\xE2\xE5\xF2, \xA8\xE6\xE8\xEA"},
        EncodeCase{"PunctuationOfTheCodePage", QStringLiteral("№ — «€»"), "\xB9 \x97 \xAB\x88\xBB"},
        EncodeCase{"OutsideTheCodePageIsOneQuestionMarkEach", QStringLiteral("a日本b"), "a??b"},
        EncodeCase{"SurrogatePairIsOneQuestionMark", QString::fromUtf8("a\xF0\x9F\x98\x80z"),
                   "a?z"},
        EncodeCase{"TwoPairsAreTwoQuestionMarks",
                   QString::fromUtf8("\xF0\x9F\x98\x80\xF0\x9F\x8E\x89"), "??"},
        EncodeCase{"LoneSurrogateIsOneQuestionMark",
                   QString(QChar(0xD83D)) + QStringLiteral("x") + QString(QChar(0xD83D)), "?x?"},
        EncodeCase{"NulAndControlBytesKept", QString(QChar(0)) + QStringLiteral("\t\r\n"),
                   std::string("\0\t\r\n", 4)}),
    test::RowName());

TEST(DecodeTest, EveryByteIsOneCharacter) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    // The input starts with byte 0, so the size of 256 also shows that decoding goes by length and
    // does not stop at a zero.
    const QString text = FromCp1251(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text.left(128), QString::fromLatin1(all.data(), 128));
    EXPECT_EQ(FromCp1251("\xC0\xFF\xA8\xB8"), QStringLiteral("АяЁё"));
    EXPECT_EQ(FromCp1251("\x88\xB9"), QStringLiteral("€№"));
}

TEST(DecodeTest, EveryAssignedByteComesBackUnchanged) {
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const QString text = FromCp1251(byte);
        // An unassigned byte decodes to U+FFFD, which the code page cannot hold either, so the way
        // back ends at "?" and not at the byte.
        if (text.at(0) == QChar(QChar::ReplacementCharacter)) {
            EXPECT_EQ(ToCp1251(text), "?") << "byte " << b;  // the one unassigned byte, 0x98
            continue;
        }
        EXPECT_EQ(ToCp1251(text), byte) << "byte " << b;
    }
}

// The table is written out by hand: Qt's own decoder (ICU underneath) checks every byte of it.
TEST(DecodeTest, AgreesWithQtsOwnDecoder) {
    QStringDecoder decoder("windows-1251");
    ASSERT_TRUE(decoder.isValid());
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        // One decoder serves all 256 rounds: in a single-byte code page no byte leaves a half-read
        // character behind for the next. The explicit length 1 lets byte 0 count as a character.
        EXPECT_EQ(FromCp1251(std::string(1, byte)), decoder.decode(QByteArrayView(&byte, 1)))
            << "byte " << b;
    }
}

}  // namespace
}  // namespace orvenda

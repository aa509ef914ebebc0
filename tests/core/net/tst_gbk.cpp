// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "net/Gbk.h"
#include "TestEnvironment.h"

#include <QtTest>

using namespace kelvo;

// Checks the GBK codec in both directions, first against fixed byte strings and then by sending
// whole character ranges through encode and decode. The methods ending in _data fill the rows that
// the test of the same name fetches, one run per row. The rule behind the rows is that nothing
// disappears: a character the code page cannot hold becomes exactly one '?', and bytes that form
// no character become U+FFFD.
class TestGbk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { test::prepareEnvironment(); }

    void encode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << "abc 1-2" << QByteArray("abc 1-2");
        QTest::newRow("zhong") << QString::fromUtf8("中") << QByteArray::fromHex("d6d0");
        QTest::newRow("remember mark") << QString::fromUtf8("√") << QByteArray::fromHex("a1cc");
        QTest::newRow("ideographic space")
            << QString::fromUtf8("　") << QByteArray::fromHex("a1a1");
        QTest::newRow("euro is cp936 0x80") << QString::fromUtf8("€") << QByteArray::fromHex("80");
        // The emoji lies beyond the basic plane, so the string holds it as two UTF-16 units. The
        // pair counts as one character: four units in, three bytes out.
        QTest::newRow("emoji is one ?") << QString::fromUtf8("a😀b") << QByteArray("a?b");
        QTest::newRow("latin outside cp936") << QString::fromUtf8("ÿ") << QByteArray("?");
        // Half a surrogate pair is no character, but it still has to leave a mark in the output.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("?");
        QTest::newRow("empty") << QString() << QByteArray();
    }
    void encode()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(gbk::encode(text), bytes);
    }

    // Characters the codec drops without a trace or maps one way: each must become one '?',
    // or "abcde" and a zero-width space passes a six-character check and registers "abcde".
    void encodeSilentlyDroppedCharacters_data()
    {
        // Both ends belong to the range, so 0x200B to 0x200F tests five characters.
        QTest::addColumn<uint>("first");
        QTest::addColumn<uint>("last");
        QTest::newRow("soft hyphen") << 0x00ADu << 0x00ADu;
        QTest::newRow("zero-width and marks") << 0x200Bu << 0x200Fu;
        QTest::newRow("embeddings and overrides") << 0x202Au << 0x202Eu;
        QTest::newRow("word joiner and invisibles") << 0x2060u << 0x206Fu;
        QTest::newRow("variation selectors") << 0xFE00u << 0xFE0Fu;
        QTest::newRow("byte order mark") << 0xFEFFu << 0xFEFFu;
        QTest::newRow("hangul fillers") << 0x3164u << 0x3164u;
        QTest::newRow("halfwidth hangul filler") << 0xFFA0u << 0xFFA0u;
        QTest::newRow("specials") << 0xFFF0u << 0xFFF8u;
    }
    void encodeSilentlyDroppedCharacters()
    {
        QFETCH(uint, first);
        QFETCH(uint, last);
        for (uint c = first; c <= last; ++c) {
            const QString text = QStringLiteral("abcde") + QChar(char16_t(c)) + u'f';
            QCOMPARE(gbk::encode(text), QByteArray("abcde?f"));
        }
    }

    void everyCharacterRoundTripsOrBecomesOneQuestionMark()
    {
        // The whole basic plane; code page 936 holds nothing beyond it.
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (c >= 0xD800 && c < 0xE000)
                continue;
            const QString text = QString::fromUcs4(&c, 1);
            const QByteArray bytes = gbk::encode(text);
            // The loop starts at 0x80, so a lone '?' can only mean "not encodable", never a real
            // question mark. Other bytes must decode to the same character, which rules out
            // one-way mappings.
            if (bytes != "?" && gbk::decode(bytes) != text)
                QFAIL(qPrintable(QStringLiteral("U+%1 does not come back").arg(uint(c), 4, 16)));
        }
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QString bad(QChar::ReplacementCharacter);
        QTest::newRow("valid") << QByteArray::fromHex("d6d0a1cc6f6b") << QString::fromUtf8("中√ok");
        QTest::newRow("0xFF") << QByteArray::fromHex("41ff42") << QString("A" + bad + "B");
        QTest::newRow("truncated lead at end")
            << QByteArray::fromHex("6f6bd6") << QString("ok" + bad);
        // 0x0A cannot be a trail byte, so only the lead is replaced and the line feed survives:
        // three bytes give three characters.
        QTest::newRow("lead with bad trail")
            << QByteArray::fromHex("d60a41") << QString(bad + "\nA");
        QTest::newRow("only a lead byte") << QByteArray::fromHex("81") << bad;
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(gbk::decode(bytes), text);
    }

    void roundTripsEveryEncodableCharacter()
    {
        // Everything GBK can hold comes back unchanged; a sample across the code page.
        QString text;
        // A step of 37 takes 565 characters from this range. They go through as one string, so the
        // pairing of lead and trail bytes between neighbours is tested as well.
        for (char32_t c = 0x4E00; c < 0x9FA5; c += 37)
            text += QString::fromUcs4(&c, 1);
        text += QString::fromUtf8("，。！？《》【】ＡＢ１２ａｂ");
        QCOMPARE(gbk::decode(gbk::encode(text)), text);
    }
};

QTEST_GUILESS_MAIN(TestGbk)
#include "tst_gbk.moc"

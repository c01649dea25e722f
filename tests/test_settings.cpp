// The settings store: its exact written form, what reads give, and how a
// damaged file is handled. Everything goes through UI's static operations.
#include "support.h"
#include "ui.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

using Writes = QList<QPair<QString, QString>>;
Q_DECLARE_METATYPE(Writes)

// A null `bytes` leaves no file at all.
static void put_file(const QString &path, const QByteArray &bytes)
{
    if (bytes.isNull())
        return;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

static QString from_ucs4(std::initializer_list<char32_t> code_points)
{
    QString text;
    for (char32_t c : code_points) {
        if (QChar::requiresSurrogates(c))
            text += QString(QChar(QChar::highSurrogate(c))) + QChar(QChar::lowSurrogate(c));
        else
            text += QChar(c);  // fromUcs4 would drop U+FEFF as a byte order mark
    }
    return text;
}

// Absent and present values side by side in failure messages.
static QString shown(const std::optional<QString> &value)
{
    return value ? QLatin1Char('"') + *value + QLatin1Char('"') : QStringLiteral("<absent>");
}

class SettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void written_form_data();
    void written_form();
    void damaged_file_replaces_older_backup();
    void reads_data();
    void reads();
    void round_trip_data();
    void round_trip();
    void explicit_path();
    void reads_see_changes_made_outside();
};

// moc does not read raw string literals, so it must not see the tables.
#ifndef Q_MOC_RUN

void SettingsTest::written_form_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<Writes>("writes");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QByteArray>("backup");  // null: no data.json.bak

    const QByteArray none;
    const QString path = QStringLiteral("D:/docs/报告.pdf");
    QTest::newRow("first conversion in a fresh store")
        << QByteArray("{}") << Writes{{"pdf_path", path}}
        << QByteArray(R"({"pdf_path": "D:/docs/\u62a5\u544a.pdf"})") << none;
    QTest::newRow("no file yet")
        << none << Writes{{"pdf_path", path}}
        << QByteArray(R"({"pdf_path": "D:/docs/\u62a5\u544a.pdf"})") << none;

    QTest::newRow("quote and backslash")
        << QByteArray("{}") << Writes{{"k", R"(say "hi" C:\x\)"}}
        << QByteArray(R"({"k": "say \"hi\" C:\\x\\"})") << none;
    QTest::newRow("named control escapes")
        << QByteArray("{}") << Writes{{"k", "a\nb\rc\td\be\ff"}}
        << QByteArray(R"({"k": "a\nb\rc\td\be\ff"})") << none;
    QTest::newRow("other control characters as lower-case hex")
        << QByteArray("{}")
        << Writes{{"k", from_ucs4({0x00, 0x01, 0x0b, 0x1b, 0x1f})}}
        << QByteArray(R"({"k": "\u0000\u0001\u000b\u001b\u001f"})") << none;

    QString printable;  // blank to tilde, without the two escaped ones
    for (char c = 0x20; c <= 0x7e; ++c)
        if (c != '"' && c != '\\')
            printable += QLatin1Char(c);
    QTest::newRow("printable ASCII, slash and tilde unescaped")
        << QByteArray("{}") << Writes{{"k", printable}}
        << "{\"k\": \"" + printable.toLatin1() + "\"}" << none;

    QTest::newRow("DEL and everything above the tilde")
        << QByteArray("{}")
        << Writes{{"k", from_ucs4({0x7f, 0x80, 0xe9, 0x62a5, 0xabcd, 0xfeff, 0xfffd})}}
        << QByteArray(R"({"k": "\u007f\u0080\u00e9\u62a5\uabcd\ufeff\ufffd"})") << none;
    QTest::newRow("U+FEFF leading the value is kept")
        << QByteArray("{}") << Writes{{"k", from_ucs4({0xfeff, 'x'})}}
        << QByteArray(R"({"k": "\ufeffx"})") << none;
    QTest::newRow("beyond U+FFFF as a surrogate pair")
        << QByteArray("{}") << Writes{{"k", from_ucs4({'x', 0x1f600, 0x10ffff})}}
        << QByteArray(R"({"k": "x\ud83d\ude00\udbff\udfff"})") << none;
    QTest::newRow("keys are escaped too")
        << QByteArray("{}") << Writes{{"键\"", "v"}}
        << QByteArray(R"({"\u952e\"": "v"})") << none;
    QTest::newRow("empty value")
        << QByteArray("{}") << Writes{{"k", ""}} << QByteArray(R"({"k": ""})") << none;

    QTest::newRow("new keys at the end, rewrites keep their place")
        << QByteArray("{}") << Writes{{"a", "1"}, {"b", "2"}, {"a", "3"}, {"c", "4"}}
        << QByteArray(R"({"a": "3", "b": "2", "c": "4"})") << none;
    QTest::newRow("conversion, compression, conversion")
        << QByteArray("{}")
        << Writes{{"pdf_path", "D:/a.pdf"}, {"width_model", "720p"}, {"picture_type", "png"},
                  {"zip_num", "80"}, {"pdf_dir2", "D:/img"}, {"pdf_path", "D:/b.pdf"}}
        << QByteArray(R"({"pdf_path": "D:/b.pdf", "width_model": "720p", "picture_type": "png", )"
                      R"("zip_num": "80", "pdf_dir2": "D:/img"})")
        << none;

    QTest::newRow("hand-edited file: spacing, line breaks and raw UTF-8 normalised")
        << QByteArray("{\n  \"pdf_path\" :\"报告\" ,\n\"b\":\"2\"\n}\n") << Writes{{"b", "3"}}
        << QByteArray(R"({"pdf_path": "\u62a5\u544a", "b": "3"})") << none;
    QTest::newRow("null member kept")
        << QByteArray(R"({"zip_num": null})") << Writes{{"pdf_path", "x"}}
        << QByteArray(R"({"zip_num": null, "pdf_path": "x"})") << none;
    QTest::newRow("non-string members kept as they are")
        << QByteArray(R"({"n": 92, "t": true, "arr": [1, "é"], "obj": {"k": null}})")
        << Writes{{"s", "v"}}
        << QByteArray(R"({"n": 92, "t": true, "arr": [1, "\u00e9"], "obj": {"k": null}, "s": "v"})")
        << none;
    QTest::newRow("non-string member overwritten in place")
        << QByteArray(R"({"zip_num": 92, "b": "x"})") << Writes{{"zip_num", "80"}}
        << QByteArray(R"({"zip_num": "80", "b": "x"})") << none;
    QTest::newRow("duplicate keys: last value at the place of the first")
        << QByteArray(R"({"a": "1", "b": "2", "a": "3"})") << Writes{{"c", "v"}}
        << QByteArray(R"({"a": "3", "b": "2", "c": "v"})") << none;

    const QByteArray fresh(R"({"k": "v"})");
    for (const QByteArray &damaged :
         {QByteArray("{\"pdf_path\": \"D:/a"), QByteArray("not json"), QByteArray(R"(["k", "v"])"),
          QByteArray(R"("k")"), QByteArray("")}) {
        QTest::newRow(("damaged: '" + damaged + "'").constData())
            << damaged << Writes{{"k", "v"}} << fresh << damaged;
    }
}

void SettingsTest::written_form()
{
    QFETCH(QByteArray, before);
    QFETCH(Writes, writes);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, backup);

    TempWorkDir work;
    put_file(work.file("data.json"), before);
    for (const auto &[key, value] : writes)
        UI::write_data_dict(key, value);

    QCOMPARE(read_bytes(work.file("data.json")), after);
    QCOMPARE(QFileInfo::exists(work.file("data.json.bak")), !backup.isNull());
    if (!backup.isNull())
        QCOMPARE(read_bytes(work.file("data.json.bak")), backup);
    // What was written last reads back as written.
    QCOMPARE(shown(UI::read_data_dict(writes.last().first)), shown(writes.last().second));
}

void SettingsTest::damaged_file_replaces_older_backup()
{
    TempWorkDir work;
    put_file(work.file("data.json.bak"), "old backup");
    put_file(work.file("data.json"), "[1]");
    UI::write_data_dict(QStringLiteral("k"), QStringLiteral("v"));
    QCOMPARE(read_bytes(work.file("data.json.bak")), QByteArray("[1]"));
    // A second write finds a good file and leaves the backup alone.
    UI::write_data_dict(QStringLiteral("k2"), QStringLiteral("v2"));
    QCOMPARE(read_bytes(work.file("data.json")), QByteArray(R"({"k": "v", "k2": "v2"})"));
    QCOMPARE(read_bytes(work.file("data.json.bak")), QByteArray("[1]"));
}

void SettingsTest::reads_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("value");

    const QByteArray none;
    QTest::newRow("string") << QByteArray(R"({"zip_num": "92"})") << "zip_num" << true << "92";
    QTest::newRow("escaped path")
        << QByteArray(R"({"pdf_path": "D:/docs/\u62a5\u544a.pdf"})") << "pdf_path" << true
        << "D:/docs/报告.pdf";
    QTest::newRow("escapes decoded")
        << QByteArray(R"({"x": "\"\\\/\n\u00e9\ud83d\ude00"})") << "x" << true
        << "\"\\/\n\u00e9" + from_ucs4({0x1f600});
    QTest::newRow("leading U+FEFF kept")
        << QByteArray(R"({"k": "\ufeffx"})") << "k" << true << from_ucs4({0xfeff, 'x'});
    QTest::newRow("two leading U+FEFF kept, raw and escaped")
        << QByteArray("{\"k\": \"\xef\xbb\xbf\\ufeffx\"}") << "k" << true
        << from_ucs4({0xfeff, 0xfeff, 'x'});
    QTest::newRow("raw UTF-8") << QByteArray(R"({"k": "报告"})") << "k" << true << "报告";
    QTest::newRow("escaped key") << QByteArray(R"({"\u952e": "v"})") << "键" << true << "v";
    QTest::newRow("missing member") << QByteArray(R"({"a": "1"})") << "b" << false << "";
    QTest::newRow("null member") << QByteArray(R"({"zip_num": null})") << "zip_num" << false << "";
    QTest::newRow("number member") << QByteArray(R"({"zip_num": 92})") << "zip_num" << false << "";
    QTest::newRow("object member") << QByteArray(R"({"k": {"k": "v"}})") << "k" << false << "";
    QTest::newRow("duplicate keys: last wins")
        << QByteArray(R"({"k": "1", "k": "2"})") << "k" << true << "2";
    QTest::newRow("duplicate keys: last is null")
        << QByteArray(R"({"k": "1", "k": null})") << "k" << false << "";
    QTest::newRow("not JSON") << QByteArray("{\"k\": \"v\"") << "k" << false << "";
    QTest::newRow("JSON array") << QByteArray(R"([{"k": "v"}])") << "k" << false << "";
    QTest::newRow("empty file") << QByteArray("") << "k" << false << "";
    QTest::newRow("no file") << none << "k" << false << "";
}

void SettingsTest::reads()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(bool, present);
    QFETCH(QString, value);

    TempWorkDir work;
    put_file(work.file("data.json"), file);
    QCOMPARE(shown(UI::read_data_dict(key)), present ? shown(value) : shown(std::nullopt));
    QCOMPARE(read_bytes(work.file("data.json")), file);  // a read never changes the file
}

void SettingsTest::round_trip_data()
{
    QTest::addColumn<QString>("value");
    QString all_ascii;
    for (int c = 0; c < 0x80; ++c)
        all_ascii += QChar(c);
    QTest::newRow("every ASCII character") << all_ascii;
    QTest::newRow("mixed scripts") << "D:/文档/レポート/Ünïcödé " + from_ucs4({0x1f4c4, 0x20ac, 0xa0});
    QTest::newRow("looks like JSON") << R"({"a": "b"}, [1, 2], null, \u0041)";
}

void SettingsTest::round_trip()
{
    QFETCH(QString, value);
    TempWorkDir work;
    put_file(work.file("data.json"), "{}");
    UI::write_data_dict(QStringLiteral("first"), value);
    UI::write_data_dict(QStringLiteral("second"), QStringLiteral("x"));

    QCOMPARE(shown(UI::read_data_dict(QStringLiteral("first"))), shown(value));
    const QByteArray bytes = read_bytes(work.file("data.json"));
    for (const char c : bytes)
        QVERIFY2(c >= 0x20 && c <= 0x7e, bytes.constData());  // one line of plain ASCII
}

void SettingsTest::explicit_path()
{
    TempWorkDir work;
    put_file(work.file("data.json"), "{}");
    const QString other = work.file("other.json");
    UI::write_data_dict(QStringLiteral("k"), QStringLiteral("v"), other);
    QCOMPARE(read_bytes(other), QByteArray(R"({"k": "v"})"));
    QCOMPARE(read_bytes(work.file("data.json")), QByteArray("{}"));
    QCOMPARE(shown(UI::read_data_dict(QStringLiteral("k"), other)), shown(QStringLiteral("v")));
    QCOMPARE(shown(UI::read_data_dict(QStringLiteral("k"))), shown(std::nullopt));
}

void SettingsTest::reads_see_changes_made_outside()
{
    TempWorkDir work;
    put_file(work.file("data.json"), "{}");
    UI::write_data_dict(QStringLiteral("k"), QStringLiteral("v"));
    QCOMPARE(shown(UI::read_data_dict(QStringLiteral("k"))), shown(QStringLiteral("v")));
    put_file(work.file("data.json"), R"({"j": "w", "k": "changed"})");
    QCOMPARE(shown(UI::read_data_dict(QStringLiteral("k"))), shown(QStringLiteral("changed")));
    UI::write_data_dict(QStringLiteral("j"), QStringLiteral("x"));
    QCOMPARE(read_bytes(work.file("data.json")), QByteArray(R"({"j": "x", "k": "changed"})"));
}

#endif

QTEST_MAIN(SettingsTest)
#include "test_settings.moc"

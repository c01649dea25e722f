// The settings store: its exact written form, what reads give, and how a
// damaged file is handled. Everything goes through the store's own functions.
#include "settings.h"
#include "support_gui.h"
#include "tools_png.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Writes = QList<QPair<QString, QString>>;
// Lets a list of key and value pairs sit in a test table column. The alias is needed as well,
// since the comma inside the template arguments would split the macro's argument in two.
Q_DECLARE_METATYPE(Writes)

// The window's store, in the working folder.
static const QString kStore = QStringLiteral("./data.json");

// The default path is relative, so it reaches a test's own store only while that test's
// TempWorkDir is alive. The result of settings_write is dropped here, because the tests judge a
// write by the bytes it leaves.
static void write_value(const QString &key, const QString &value, const QString &path = kStore)
{
    settings_write(key, value, path);
}

// An absent value comes back as nullopt, which is not the same as a stored empty string.
static std::optional<QString> read_value(const QString &key, const QString &path = kStore)
{
    return settings_read(key, path);
}

// A null `bytes` leaves no file at all.
static void put_file(const QString &path, const QByteArray &bytes)
{
    // Null and empty differ: QByteArray() leaves no file, while QByteArray("") goes on and makes a
    // file of zero bytes.
    if (bytes.isNull())
        return;
    QFile file(path);
    // Opening for writing cuts an existing file to nothing first, so this also serves to change a
    // store halfway through a test. A failed check here leaves only this helper; the test is
    // marked as failed but runs on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Builds text from code points, for characters that are awkward in a literal, such as U+0000,
// which would end it.
static QString from_ucs4(std::initializer_list<char32_t> code_points)
{
    QString text;
    // A code point above 0xFFFF takes two QChars: 0x1f600 becomes 0xd83d and 0xde00. Smaller ones
    // take one.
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
    // The quotes keep an empty value, shown as "", apart from a missing one, so comparing two
    // shown strings also compares presence.
    return value ? QLatin1Char('"') + *value + QLatin1Char('"') : QStringLiteral("<absent>");
}

// {"k": "v", "a": [[...]]}: `levels` deep, the object counted.
static QByteArray nested(int levels, const QByteArray &before_a = QByteArray())
{
    // The object is one level and the arrays are the rest, so nested(64) holds 63 opening
    // brackets. levels must be at least 2, or "a" has no value. before_a is put in as it stands
    // and must bring its own trailing comma.
    return R"({"k": "v", )" + before_a + R"("a": )" + QByteArray(levels - 1, '[') + QByteArray(levels - 1, ']') + "}";
}

// {"k": "v", "pad": "xx..."} of exactly `size` bytes.
static QByteArray padded(int size)
{
    // head is 19 bytes and tail 2, so size must be at least 21; for 1 MiB the filling is 1048555
    // letters.
    const QByteArray head(R"({"k": "v", "pad": ")"), tail("\"}");
    return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
}

// The file type at path, links not followed; 0 when nothing is there.
static mode_t type_at(const QString &path)
{
    struct stat info {};
    // The mask drops the permission bits, so the result compares directly with S_IFREG, S_IFIFO or
    // S_IFDIR. Since lstat does not follow links, a dangling link still counts as something there.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

// Runs call in a child process, so a call that blocks fails the test instead
// of hanging it. The child's exit code, or -1 when it died or was stopped
// after a generous minute.
static int in_child(const std::function<int()> &call)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    // _exit skips destructors and exit handlers, so the child cannot remove the temporary folders
    // or flush the output it shares with the parent. Only the low eight bits of the call's result
    // reach the parent.
    if (pid == 0)
        ::_exit(call());
    // 1200 rounds of 50 ms make the minute. WNOHANG returns 0 while the child still runs, so the
    // loop sleeps and asks again.
    for (int wait = 0; wait < 1200; ++wait) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        QThread::msleep(50);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // By now the child has been killed and waited for, so it stays behind neither blocked on a
    // pipe nor as a zombie.
    return -1;
}

// The order matters: not_a_regular_file makes a link for everything from LinkToPipe on, so new
// kinds of link go after it and other kinds before it.
enum Entry { Pipe, Folder, LinkToPipe, DanglingLink, LinkToFile };

// Qt Test pairs each slot with the one of the same name ending in _data and runs it once per table
// row. Every test works in a fresh folder, so no row depends on what another left behind.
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
    void size_and_depth_data();
    void size_and_depth();
    void not_a_regular_file_data();
    void not_a_regular_file();
    void write_keeps_permissions();
    void working_files_replace_links_data();
    void working_files_replace_links();
};

// moc does not read raw string literals, so it must not see the tables.
#ifndef Q_MOC_RUN

void SettingsTest::written_form_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<Writes>("writes");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QByteArray>("backup");  // null: no data.json.bak

    // Null has two uses in this table: as "before" it means there is no file to start with, as
    // "backup" that none may appear.
    const QByteArray none;
    const QString path = QStringLiteral("D:/docs/报告.pdf");
    QTest::newRow("first conversion in a fresh store")
        << QByteArray("{}") << Writes{{"pdf_path", path}}
        << QByteArray(R"({"pdf_path": "D:/docs/\u62a5\u544a.pdf"})") << none;
    QTest::newRow("no file yet")
        << none << Writes{{"pdf_path", path}}
        << QByteArray(R"({"pdf_path": "D:/docs/\u62a5\u544a.pdf"})") << none;

    // The value ends in a backslash, which must be doubled; a single one would escape the closing
    // quote and break the file.
    QTest::newRow("quote and backslash")
        << QByteArray("{}") << Writes{{"k", R"(say "hi" C:\x\)"}}
        << QByteArray(R"({"k": "say \"hi\" C:\\x\\"})") << none;
    // The two literals look alike but differ: the value holds real control characters, while the
    // raw literal holds a backslash and a letter for each.
    QTest::newRow("named control escapes")
        << QByteArray("{}") << Writes{{"k", "a\nb\rc\td\be\ff"}}
        << QByteArray(R"({"k": "a\nb\rc\td\be\ff"})") << none;
    QTest::newRow("other control characters as lower-case hex")
        << QByteArray("{}")
        << Writes{{"k", from_ucs4({0x00, 0x01, 0x0b, 0x1b, 0x1f})}}
        << QByteArray(R"({"k": "\u0000\u0001\u000b\u001b\u001f"})") << none;

    QString printable;  // blank to tilde, without the two escaped ones
    // Covers 0x20 to 0x7e, which is 95 characters less the two skipped.
    for (char c = 0x20; c <= 0x7e; ++c)
        if (c != '"' && c != '\\')
            printable += QLatin1Char(c);
    QTest::newRow("printable ASCII, slash and tilde unescaped")
        << QByteArray("{}") << Writes{{"k", printable}}
        << "{\"k\": \"" + printable.toLatin1() + "\"}" << none;

    // 0x7f is the first character past the tilde and marks where escaping starts again; 0xabcd
    // shows that the hex letters are lower-case.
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
    // Six writes leave five members: the second pdf_path changes the value but stays first.
    QTest::newRow("conversion, compression, conversion")
        << QByteArray("{}")
        << Writes{{"pdf_path", "D:/a.pdf"}, {"width_model", "720p"}, {"picture_type", "png"},
                  {"zip_num", "80"}, {"pdf_dir2", "D:/img"}, {"pdf_path", "D:/b.pdf"}}
        << QByteArray(R"({"pdf_path": "D:/b.pdf", "width_model": "720p", "picture_type": "png", )"
                      R"("zip_num": "80", "pdf_dir2": "D:/img"})")
        << none;

    // Only b is written, yet pdf_path changes form too, because a write puts out the whole file
    // anew and not just the member it sets.
    QTest::newRow("hand-edited file: spacing, line breaks and raw UTF-8 normalised")
        << QByteArray("{\n  \"pdf_path\" :\"报告\" ,\n\"b\":\"2\"\n}\n") << Writes{{"b", "3"}}
        << QByteArray(R"({"pdf_path": "\u62a5\u544a", "b": "3"})") << none;
    QTest::newRow("null member kept")
        << QByteArray(R"({"zip_num": null})") << Writes{{"pdf_path", "x"}}
        << QByteArray(R"({"zip_num": null, "pdf_path": "x"})") << none;
    // Escaping reaches strings inside nested values, as the é in the array shows, while 92, true
    // and null keep their form.
    QTest::newRow("non-string members kept as they are")
        << QByteArray(R"({"n": 92, "t": true, "arr": [1, "é"], "obj": {"k": null}})")
        << Writes{{"s", "v"}}
        << QByteArray(R"({"n": 92, "t": true, "arr": [1, "\u00e9"], "obj": {"k": null}, "s": "v"})")
        << none;
    QTest::newRow("non-string member overwritten in place")
        << QByteArray(R"({"zip_num": 92, "b": "x"})") << Writes{{"zip_num", "80"}}
        << QByteArray(R"({"zip_num": "80", "b": "x"})") << none;
    // Reading a=1, b=2, a=3 leaves a=3 ahead of b=2, and the new key follows them.
    QTest::newRow("duplicate keys: last value at the place of the first")
        << QByteArray(R"({"a": "1", "b": "2", "a": "3"})") << Writes{{"c", "v"}}
        << QByteArray(R"({"a": "3", "b": "2", "c": "v"})") << none;

    const QByteArray fresh(R"({"k": "v"})");
    // Damaged covers more than broken syntax: an array or a bare string is valid JSON but has no
    // members to keep. The last case is an empty file, whose backup must exist with zero bytes.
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
        write_value(key, value);

    QCOMPARE(read_bytes(work.file("data.json")), after);
    // Presence is checked apart from content, so an empty backup is told from a missing one.
    QCOMPARE(QFileInfo::exists(work.file("data.json.bak")), !backup.isNull());
    if (!backup.isNull())
        QCOMPARE(read_bytes(work.file("data.json.bak")), backup);
    // What was written last reads back as written.
    QCOMPARE(shown(read_value(writes.last().first)), shown(writes.last().second));
}

void SettingsTest::damaged_file_replaces_older_backup()
{
    TempWorkDir work;
    // An earlier backup is in the way on purpose: the newly damaged bytes must take its place.
    put_file(work.file("data.json.bak"), "old backup");
    put_file(work.file("data.json"), "[1]");
    write_value(QStringLiteral("k"), QStringLiteral("v"));
    QCOMPARE(read_bytes(work.file("data.json.bak")), QByteArray("[1]"));
    // A second write finds a good file and leaves the backup alone.
    write_value(QStringLiteral("k2"), QStringLiteral("v2"));
    QCOMPARE(read_bytes(work.file("data.json")), QByteArray(R"({"k": "v", "k2": "v2"})"));
    QCOMPARE(read_bytes(work.file("data.json.bak")), QByteArray("[1]"));
}

void SettingsTest::reads_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    // When this is false the value column is ignored and the read must give nullopt, not an empty
    // string.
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
    // Inside a string the bytes ef bb bf are an ordinary character, not a byte order mark, so both
    // the raw and the escaped one must survive.
    QTest::newRow("two leading U+FEFF kept, raw and escaped")
        << QByteArray("{\"k\": \"\xef\xbb\xbf\\ufeffx\"}") << "k" << true
        << from_ucs4({0xfeff, 0xfeff, 'x'});
    QTest::newRow("raw UTF-8") << QByteArray(R"({"k": "报告"})") << "k" << true << "报告";
    QTest::newRow("escaped key") << QByteArray(R"({"\u952e": "v"})") << "键" << true << "v";
    QTest::newRow("missing member") << QByteArray(R"({"a": "1"})") << "b" << false << "";
    QTest::newRow("null member") << QByteArray(R"({"zip_num": null})") << "zip_num" << false << "";
    // Only strings are given out; the number is not turned into "92".
    QTest::newRow("number member") << QByteArray(R"({"zip_num": 92})") << "zip_num" << false << "";
    // The lookup stays at the top level, so the inner "k" does not answer for the outer one.
    QTest::newRow("object member") << QByteArray(R"({"k": {"k": "v"}})") << "k" << false << "";
    QTest::newRow("duplicate keys: last wins")
        << QByteArray(R"({"k": "1", "k": "2"})") << "k" << true << "2";
    // The later null hides the earlier string; there is no falling back to "1".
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
    QCOMPARE(shown(read_value(key)), present ? shown(value) : shown(std::nullopt));
    QCOMPARE(read_bytes(work.file("data.json")), file);  // a read never changes the file
}

void SettingsTest::round_trip_data()
{
    QTest::addColumn<QString>("value");
    QString all_ascii;
    // The counter is an int because a signed char never reaches 0x80, and the loop would not end.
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
    write_value(QStringLiteral("first"), value);
    // The second write has to read the first value and write it out again, so the value goes
    // through the store twice before it is compared.
    write_value(QStringLiteral("second"), QStringLiteral("x"));

    QCOMPARE(shown(read_value(QStringLiteral("first"))), shown(value));
    const QByteArray bytes = read_bytes(work.file("data.json"));
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned they fail the second. A line break fails too, even at the end of the file.
    for (const char c : bytes)
        QVERIFY2(c >= 0x20 && c <= 0x7e, bytes.constData());  // one line of plain ASCII
}

void SettingsTest::explicit_path()
{
    TempWorkDir work;
    put_file(work.file("data.json"), "{}");
    const QString other = work.file("other.json");
    write_value(QStringLiteral("k"), QStringLiteral("v"), other);
    QCOMPARE(read_bytes(other), QByteArray(R"({"k": "v"})"));
    QCOMPARE(read_bytes(work.file("data.json")), QByteArray("{}"));
    QCOMPARE(shown(read_value(QStringLiteral("k"), other)), shown(QStringLiteral("v")));
    QCOMPARE(shown(read_value(QStringLiteral("k"))), shown(std::nullopt));
}

void SettingsTest::reads_see_changes_made_outside()
{
    TempWorkDir work;
    put_file(work.file("data.json"), "{}");
    write_value(QStringLiteral("k"), QStringLiteral("v"));
    QCOMPARE(shown(read_value(QStringLiteral("k"))), shown(QStringLiteral("v")));
    // Changes the file behind the store's back. Values remembered from the write above would show
    // up as "v" in the next read, or undo this edit in the next write.
    put_file(work.file("data.json"), R"({"j": "w", "k": "changed"})");
    QCOMPARE(shown(read_value(QStringLiteral("k"))), shown(QStringLiteral("changed")));
    write_value(QStringLiteral("j"), QStringLiteral("x"));
    QCOMPARE(read_bytes(work.file("data.json")), QByteArray(R"({"j": "x", "k": "changed"})"));
}

void SettingsTest::size_and_depth_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("kept");  // false: damaged

    QTest::newRow("nested 100,000 levels") << nested(100000) << false;
    QTest::newRow("nested 65 levels") << nested(65) << false;
    QTest::newRow("nested 64 levels") << nested(64) << true;
    // The string opens with an escaped quote and ends in an escaped backslash. Taking that first
    // quote for the end would count the 1000 brackets as levels; the real depth is one.
    QTest::newRow("brackets in a string do not nest")
        << QByteArray(R"({"k": "v", "s": "\" )" + QByteArray(1000, '[') + R"(\\"})") << true;
    // The reverse case: in x\\" the backslashes pair up and the quote does close the string.
    // Taking it for an escaped quote would hide the brackets that follow.
    QTest::newRow("an escaped backslash ends its string before deep brackets")
        << nested(100000, R"("s": "x\\", )") << false;
    QTest::newRow("1 MiB") << padded(1 << 20) << true;
    // The limit itself is still accepted: 1048576 bytes are kept and 1048577 count as damaged.
    QTest::newRow("1 MiB and one byte") << padded((1 << 20) + 1) << false;
}

void SettingsTest::size_and_depth()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, kept);
    TempWorkDir work;
    put_file(work.file("data.json"), file);

    QCOMPARE(shown(read_value(QStringLiteral("k"))), kept ? shown(QStringLiteral("v")) : shown(std::nullopt));
    QCOMPARE(read_bytes(work.file("data.json")), file);

    write_value(QStringLiteral("k2"), QStringLiteral("w"));
    if (kept) {
        // Dropping the closing brace and adding the new member gives the exact result only because
        // the kept rows already use the store's own spacing and escapes.
        QCOMPARE(read_bytes(work.file("data.json")), file.chopped(1) + R"(, "k2": "w"})");
        QCOMPARE(entries(work.path()), QStringList{"data.json"});
    } else {
        QCOMPARE(read_bytes(work.file("data.json")), QByteArray(R"({"k2": "w"})"));
        QCOMPARE(read_bytes(work.file("data.json.bak")), file);
        // The extra parentheses keep the macro from taking the comma in the braces as one between
        // arguments.
        QCOMPARE(entries(work.path()), (QStringList{"data.json", "data.json.bak"}));
    }
}

void SettingsTest::not_a_regular_file_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("replaced");  // a write puts a regular file in its place
    QTest::newRow("named pipe") << int(Pipe) << false;
    QTest::newRow("folder") << int(Folder) << false;
    QTest::newRow("link to a named pipe") << int(LinkToPipe) << true;
    QTest::newRow("dangling link") << int(DanglingLink) << true;
    QTest::newRow("link to a settings file elsewhere") << int(LinkToFile) << true;
}

void SettingsTest::not_a_regular_file()
{
    QFETCH(int, entry);
    QFETCH(bool, replaced);
    TempWorkDir work;
    QTemporaryDir outside;
    const QString path = work.file("data.json");
    // The target lies in a second folder, so anything written through a link would show outside
    // the working folder.
    const QString target = outside.filePath("target");
    if (entry == Pipe)
        make_fifo(path);
    if (entry == Folder)
        QVERIFY(QDir().mkdir(path));
    if (entry == LinkToPipe)
        make_fifo(target);
    if (entry == LinkToFile)
        put_file(target, R"({"k": "old"})");
    if (entry >= LinkToPipe)
        QVERIFY(QFile::link(target, path));
    // Taken before the store is touched. It is 0 for the dangling link, so the same check at the
    // end also proves that no file was made there.
    const mode_t target_type = type_at(target);

    // Reads give nothing and nothing waits on a pipe; only a link is replaced.
    const int result = in_child([&] {
        // Two answers share one exit code: 1 means the read gave nothing, 2 that the write
        // reported success. A replaced entry must give 3, a pipe or folder 1.
        return (settings_read(QStringLiteral("k"), path) ? 0 : 1) | (settings_write("k", "v", path) ? 2 : 0);
    });
    QCOMPARE(result, replaced ? 3 : 1);

    if (replaced) {
        QCOMPARE(type_at(path), mode_t(S_IFREG));
        QCOMPARE(read_bytes(path), QByteArray(R"({"k": "v"})"));
    } else {
        QCOMPARE(type_at(path), entry == Pipe ? mode_t(S_IFIFO) : mode_t(S_IFDIR));
    }
    QCOMPARE(entries(work.path()), QStringList{"data.json"});  // no backup, no temporary left
    // Nothing is made or changed where a link pointed.
    QCOMPARE(type_at(target), target_type);
    if (entry == LinkToFile)
        QCOMPARE(read_bytes(target), QByteArray(R"({"k": "old"})"));
}

void SettingsTest::write_keeps_permissions()
{
    TempWorkDir work;
    put_file(work.file("data.json"), "{}");
    const QByteArray path = QFile::encodeName(work.file("data.json"));
    // New files commonly get 0644 or 0600, so 0640 can only remain if the write carries the old
    // mode over.
    QCOMPARE(::chmod(path.constData(), 0640), 0);
    write_value(QStringLiteral("k"), QStringLiteral("v"));
    QCOMPARE(read_bytes(work.file("data.json")), QByteArray(R"({"k": "v"})"));
    struct stat info {};
    QCOMPARE(::stat(path.constData(), &info), 0);
    // The mask removes the file type and keeps the permissions with the set-user, set-group and
    // sticky bits.
    QCOMPARE(info.st_mode & 07777, mode_t(0640));
}

void SettingsTest::working_files_replace_links_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("target_exists");
    QTest::newRow("data.json, dangling") << "data.json" << false;
    QTest::newRow("data.json, to a file elsewhere") << "data.json" << true;
    QTest::newRow("tools.png, dangling") << "tools.png" << false;
    QTest::newRow("tools.png, to a file elsewhere") << "tools.png" << true;
}

void SettingsTest::working_files_replace_links()
{
    QFETCH(QString, name);
    QFETCH(bool, target_exists);
    TempWorkDir work;
    QTemporaryDir outside;
    const QString target = outside.filePath(name);
    if (target_exists)
        put_file(target, "theirs");
    QVERIFY(QFile::link(target, work.file(name)));

    make_working_files();
    QCOMPARE(type_at(work.file(name)), mode_t(S_IFREG));
    // img is base64 text, so it is decoded before comparing it with the picture on disk.
    QCOMPARE(read_bytes(work.file(name)),
             name == "data.json" ? QByteArray("{}") : QByteArray::fromBase64(QByteArray(img)));
    // Only one of the two names was a link, but both files must be there afterwards.
    QCOMPARE(entries(work.path()), (QStringList{"data.json", "tools.png"}));
    // With a dangling link the outside folder must stay empty: creating the file through the link
    // would leave one there.
    QCOMPARE(entries(outside.path()), target_exists ? QStringList{name} : QStringList());
    if (target_exists)
        QCOMPARE(read_bytes(target), QByteArray("theirs"));
}

#endif

// Makes the application object and runs the slots. The moc file is included below because the
// class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(SettingsTest)
#include "test_settings.moc"

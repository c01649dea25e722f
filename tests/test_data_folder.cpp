// The per-user data folder: where it is, how it is made and entered, the
// option that asks for it, and the real program started with and without it.
#include "data_folder.h"
#include "support_gui.h"
#include "tools_png.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <vector>

namespace {

// Checks the data folder first through direct calls, which work out its path, make and enter it,
// and take its option out of argv, and then through the built program run as a child process. For
// the child, run_lumarel changes only a copy of the environment and returns the exit code and the
// reported windows in a Run. The program tests then look in temporary folders to see where
// data.json and tools.png landed, or that they did not.
struct Run {
    int exit = -1;
    QStringList windows;  // the "window" lines of the program's report
};

// Starts the real window program in folder; it reports its visible windows
// and ends as soon as its event loop runs.
Run run_lumarel(const QString &folder, const QStringList &arguments, const QString &xdg_data_home,
                const QString &home)
{
    // Starts from the test's own environment so that the child keeps settings such as its display
    // platform.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LUMAREL_REPORT_WINDOWS"), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), home);
    // Font caches and the like go elsewhere: home must show only what the program made.
    env.insert(QStringLiteral("XDG_CACHE_HOME"), QDir::tempPath() + QStringLiteral("/lumarel-test-cache"));
    // Null and empty differ here: null removes the variable, while an empty string would leave it
    // set to nothing.
    if (xdg_data_home.isNull())
        env.remove(QStringLiteral("XDG_DATA_HOME"));
    else
        env.insert(QStringLiteral("XDG_DATA_HOME"), xdg_data_home);
    // The program is expected beside the test binary, and folder becomes its working directory.
    const ProgramRun run =
        run_program(QCoreApplication::applicationDirPath() + QStringLiteral("/lumarel"), arguments, folder, env);
    Run result;
    result.exit = run.exit;
    // Other output, such as warnings from the platform, is skipped.
    for (const QString &line : run.out.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("window\t")))
            result.windows << line;
    return result;
}

// Tab-separated fields with the title at index 3. The line is compared whole, so size, icon and
// title must all match.
const QString main_window = QStringLiteral("window\t340x150\ticon\tLumarel");

}  // namespace

class DataFolderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void path_data();
    void path();
    void made_and_entered();
    void refused_when_it_cannot_be_a_folder_data();
    void refused_when_it_cannot_be_a_folder();
    void option_taken_data();
    void option_taken();
    void program_from_the_menu_data();
    void program_from_the_menu();
    void program_from_the_menu_refused();
};

// Only an absolute first value is used. Unset, empty and relative ones all fall back to
// .local/share under the home folder, and a trailing slash must not produce a double one.
void DataFolderTest::path_data()
{
    QTest::addColumn<QString>("xdg");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("expected");
    QTest::newRow("set") << "/data/u" << "/home/u" << "/data/u/lumarel";
    QTest::newRow("set with a trailing slash") << "/data/u/" << "/home/u" << "/data/u/lumarel";
    QTest::newRow("unset") << QString() << "/home/u" << "/home/u/.local/share/lumarel";
    QTest::newRow("empty") << "" << "/home/u" << "/home/u/.local/share/lumarel";
    QTest::newRow("relative is ignored") << "data" << "/home/u" << "/home/u/.local/share/lumarel";
    QTest::newRow("dot-relative is ignored") << "./share" << "/home/u" << "/home/u/.local/share/lumarel";
    QTest::newRow("non-ASCII") << "/数据/用户" << "/home/u" << "/数据/用户/lumarel";
}

void DataFolderTest::path()
{
    QFETCH(QString, xdg);
    QFETCH(QString, home);
    QFETCH(QString, expected);
    // Both values are passed in as arguments, so no environment variable has to be changed for
    // this test.
    QCOMPARE(data_folder_path(xdg, home), expected);
}

void DataFolderTest::made_and_entered()
{
    TempWorkDir work;
    // Missing with missing parents: every level is made, private to the user.
    const QString folder = work.file(QStringLiteral("a/b/文件夹/lumarel"));
    VERIFY_DONE(enter_data_folder(folder));
    QVERIFY(QFileInfo(folder).isDir());
    // Both sides are made canonical because the temporary folder may be reached through a symbolic
    // link, which would make equal folders differ as text.
    QCOMPARE(QFileInfo(QDir::currentPath()).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
    // Masks out all but the read bits of group and others and expects none left: mode 0700 passes,
    // 0755 would not.
    QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // Present: entered as it is, its files untouched.
    write_bytes(folder + QStringLiteral("/data.json"), R"({"zip_num": "50"})");
    // Steps out again first; otherwise the second call could do nothing and the check of the
    // current folder would still pass.
    QVERIFY(QDir::setCurrent(work.path()));
    VERIFY_DONE(enter_data_folder(folder));
    QCOMPARE(QFileInfo(QDir::currentPath()).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
    // Read by a relative name, so this also shows that the folder has been entered.
    QCOMPARE(read_bytes(QStringLiteral("data.json")), QByteArray(R"({"zip_num": "50"})"));
}

void DataFolderTest::refused_when_it_cannot_be_a_folder_data()
{
    QTest::addColumn<QString>("file");    // made as a plain file first
    QTest::addColumn<QString>("folder");  // then asked for
    QTest::addColumn<QString>("reason");  // part of the reason
    QTest::newRow("a file in its place") << "lumarel" << "lumarel" << "同名的文件";
    QTest::newRow("a file as a parent") << "share" << "share/lumarel" << "不是文件夹";
}

// A refusal must name the folder asked for and give the reason, leave the current directory where
// it was, and keep the file that stood in the way.
void DataFolderTest::refused_when_it_cannot_be_a_folder()
{
    QFETCH(QString, file);
    QFETCH(QString, folder);
    QFETCH(QString, reason);
    TempWorkDir work;
    write_bytes(work.file(file), "x");
    const QString asked = work.file(folder);
    const QString text = enter_data_folder(asked).reason();
    QVERIFY2(text.contains(QStringLiteral("“") + asked + QStringLiteral("”")), qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    QCOMPARE(QDir::currentPath(), work.path());
    QCOMPARE(read_bytes(work.file(file)), QByteArray("x"));
}

// The option is removed wherever it stands, also twice, but not at index 0, not after "--", and
// not when it is only part of a longer argument.
void DataFolderTest::option_taken_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QStringList>("left");
    const QString option = QStringLiteral("--data-folder");
    QTest::newRow("absent") << QStringList{"lumarel", "-style", "fusion"} << false
                            << QStringList{"lumarel", "-style", "fusion"};
    QTest::newRow("alone") << QStringList{"lumarel", option} << true << QStringList{"lumarel"};
    QTest::newRow("among others, twice") << QStringList{"lumarel", option, "-style", "fusion", option} << true
                                         << QStringList{"lumarel", "-style", "fusion"};
    QTest::newRow("after -- it is an argument")
        << QStringList{"lumarel", "--", option} << false << QStringList{"lumarel", "--", option};
    QTest::newRow("only the program name is never taken") << QStringList{option} << false << QStringList{option};
    QTest::newRow("a prefix is not the option")
        << QStringList{"lumarel", "--data-folder=x", "--data"} << false
        << QStringList{"lumarel", "--data-folder=x", "--data"};
}

void DataFolderTest::option_taken()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, found);
    QFETCH(QStringList, left);
    // Owns the text that argv points into, so it must stay alive and unchanged as long as argv is
    // used.
    std::vector<QByteArray> bytes;
    for (const QString &argument : arguments)
        bytes.push_back(argument.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    // main() receives a null pointer after the last argument, so the test array gets one too.
    argv.push_back(nullptr);
    int argc = int(arguments.size());

    // Shortens argc and argv in place: with the option twice among five arguments, argc goes from
    // 5 to 3.
    QCOMPARE(take_option(argc, argv.data(), "--data-folder"), found);
    QStringList after;
    for (int i = 0; i < argc; ++i)
        after << QString::fromUtf8(argv[i]);
    QCOMPARE(after, left);
    // The null terminator has to move along with the new end, or code that walks argv up to null
    // would run into stale entries.
    QCOMPARE(argv[argc], nullptr);
}

void DataFolderTest::program_from_the_menu_data()
{
    QTest::addColumn<bool>("option");
    QTest::addColumn<QString>("xdg");      // relative to the temporary folder; null: unset
    QTest::addColumn<QString>("expected");  // where the working files must appear
    QTest::newRow("menu, XDG_DATA_HOME set") << true << "xdg" << "xdg/lumarel";
    QTest::newRow("menu, XDG_DATA_HOME unset") << true << QString() << "home/.local/share/lumarel";
    QTest::newRow("menu, XDG_DATA_HOME relative") << true << "rel" << "home/.local/share/lumarel";
    QTest::newRow("terminal: the working directory") << false << "xdg" << "home";
}

void DataFolderTest::program_from_the_menu()
{
    QFETCH(bool, option);
    QFETCH(QString, xdg);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    // Only home is made in advance, since the child starts there. The data folder and its parents
    // are left for the program to create.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("home")));
    const QString home = dir.filePath(QStringLiteral("home"));
    QString xdg_value = xdg;
    // Only this row gets an absolute path; "rel" stays relative and null stays unset, so both lead
    // to the folder under home.
    if (xdg == QStringLiteral("xdg"))
        xdg_value = dir.filePath(xdg);

    const Run run = run_lumarel(home, option ? QStringList{"--data-folder"} : QStringList(), xdg_value, home);
    QCOMPARE(run.exit, 0);
    QCOMPARE(run.windows, QStringList{main_window});
    const QString folder = dir.filePath(expected);
    // An empty object is the store of a first start.
    QCOMPARE(read_bytes(folder + QStringLiteral("/data.json")), QByteArray("{}"));
    QCOMPARE(read_bytes(folder + QStringLiteral("/tools.png")), QByteArray::fromBase64(img));
    // Without the option the files belong in home itself, so their absence is checked only when it
    // is given.
    if (option) {
        // Nothing lands where the menu started the program.
        QVERIFY(!entries(home).contains(QStringLiteral("data.json")));
        QVERIFY(!entries(home).contains(QStringLiteral("tools.png")));
    }
}

void DataFolderTest::program_from_the_menu_refused()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("home")));
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString xdg = dir.filePath(QStringLiteral("xdg"));
    QVERIFY(QDir(xdg).mkpath(QStringLiteral(".")));
    // A plain file stands where the data folder would go, so the program cannot create it.
    write_bytes(xdg + QStringLiteral("/lumarel"), "not a folder");

    const Run run = run_lumarel(home, {QStringLiteral("--data-folder")}, xdg, home);
    QCOMPARE(run.exit, 1);
    // One box naming the folder, no main window, no working file anywhere.
    QCOMPARE(run.windows.size(), 1);
    // The title is at index 3 and the text at index 4. value() gives an empty string for a missing
    // field, so a short line fails the comparison instead of reading past the end.
    const QStringList box = run.windows.first().split(QLatin1Char('\t'));
    QCOMPARE(box.value(3), QStringLiteral("错误"));
    QVERIFY2(box.value(4).contains(QStringLiteral("“") + xdg + QStringLiteral("/lumarel”")), qPrintable(box.value(4)));
    QVERIFY(!entries(home).contains(QStringLiteral("data.json")));
    QVERIFY(!entries(home).contains(QStringLiteral("tools.png")));
    // The file in the way is neither replaced nor changed.
    QCOMPARE(read_bytes(xdg + QStringLiteral("/lumarel")), QByteArray("not a folder"));
}

QTEST_MAIN(DataFolderTest)
#include "test_data_folder.moc"

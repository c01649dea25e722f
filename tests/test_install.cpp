// What `cmake --install` puts on a desktop: the programs, the desktop entry,
// the icons and the AppStream metadata, as the desktop's own checkers see them.
#include "support.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Forms the names of the desktop entry, metainfo and icon files, and is also expected inside the
// first two, so one build setting drives these checks.
const QString app_id = QStringLiteral(LUMAREL_APP_ID);

struct Run {
    int exit = -1;
    QString out;  // standard output and error, together
};

// The error output is appended after the whole of the standard output, so the two are not
// interleaved in the order they were written.
Run run(const QString &program, const QStringList &arguments)
{
    const ProgramRun done = run_program(program, arguments);
    return {done.exit, done.out + done.err};
}

// A desktop checker's path; a failed check when it is not installed.
QString tool(const QString &name, const QString &package)
{
    // Searches the executable path and gives an empty string when nothing is found. The warning
    // alone fails nothing: each caller has to check for the empty result.
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        qWarning("%s not found: install the package %s", qPrintable(name), qPrintable(package));
    return path;
}

}  // namespace

// The test functions share one installed tree. Qt Test calls initTestCase() before the others and
// skips them if it fails, so they can read the tree without installing again; none of them changes
// it.
class InstallTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void files_installed_data();
    void files_installed();
    void desktop_entry();
    void desktop_entry_validates();
    void icons_data();
    void icons();
    void metainfo();
    void metainfo_validates();

private:
    // Removed with its contents when the test object is destroyed.
    QTemporaryDir prefix_;
    QString file(const QString &relative) const { return prefix_.filePath(relative); }
    QString desktop_file() const { return file(QStringLiteral("share/applications/") + app_id + QStringLiteral(".desktop")); }
    QString metainfo_file() const { return file(QStringLiteral("share/metainfo/") + app_id + QStringLiteral(".metainfo.xml")); }
};

void InstallTest::initTestCase()
{
    QVERIFY(prefix_.isValid());
    // The prefix given here overrides the configured one, so files go to the temporary folder.
    // This step installs what is already in the build folder and does not build it, so the build
    // has to be finished first.
    const Run install = run(QStringLiteral(LUMAREL_CMAKE),
                            {QStringLiteral("--install"), QStringLiteral(LUMAREL_BUILD_DIR),
                             QStringLiteral("--prefix"), prefix_.path()});
    QVERIFY2(install.exit == 0, qPrintable(install.out));
}

void InstallTest::files_installed_data()
{
    QTest::addColumn<QString>("path");
    // Checked in both directions: programs must carry the execute permission and data files must
    // not.
    QTest::addColumn<bool>("executable");
    QTest::newRow("window program") << "bin/lumarel" << true;
    QTest::newRow("command line") << "bin/lumarel-cli" << true;
    QTest::newRow("manual page") << "share/man/man1/lumarel-cli.1" << false;
    QTest::newRow("desktop entry") << "share/applications/" + app_id + ".desktop" << false;
    QTest::newRow("metainfo") << "share/metainfo/" + app_id + ".metainfo.xml" << false;
    for (const char *size : {"48x48", "128x128", "256x256"})
        QTest::newRow(size) << QStringLiteral("share/icons/hicolor/%1/apps/%2.png").arg(QLatin1String(size), app_id)
                            << false;
}

void InstallTest::files_installed()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);
    const QFileInfo info(file(path));
    QVERIFY2(info.isFile(), qPrintable(path));
    QCOMPARE(info.isExecutable(), executable);
}

void InstallTest::desktop_entry()
{
    QFile entry(desktop_file());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QMap<QString, QString> keys;
    // Splits at the first equals sign, so later ones stay in the value: Type=Application has it at
    // index 4, giving the key Type and the value from index 5. Group headers and blank lines have
    // none and are skipped. Groups are not told apart, and a repeated key keeps its last value.
    for (const QString &line : QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'))) {
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            keys.insert(line.left(equals), line.mid(equals + 1));
    }
    QCOMPARE(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(keys.value(QStringLiteral("Name")), QStringLiteral("Lumarel"));
    QCOMPARE(keys.value(QStringLiteral("Icon")), app_id);
    QCOMPARE(keys.value(QStringLiteral("Categories")), QStringLiteral("Office;Graphics;"));
    // Started from the menu, the working files go to the per-user data folder.
    QCOMPARE(keys.value(QStringLiteral("Exec")), QStringLiteral("lumarel --data-folder"));
    const QString english = keys.value(QStringLiteral("Comment"));
    const QString chinese = keys.value(QStringLiteral("Comment[zh_CN]"));
    // The untranslated comment must hold only printable ASCII, from space to tilde. A missing key
    // gives an empty string, which fails the PDF check.
    QVERIFY2(english.contains(QStringLiteral("PDF")) && !english.contains(QRegularExpression(QStringLiteral("[^\\x{20}-\\x{7e}]"))),
             qPrintable(english));
    // One character from the main block of Chinese ideographs is enough, so an English text copied
    // into the translated key fails.
    QVERIFY2(chinese.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))), qPrintable(chinese));
}

void InstallTest::desktop_entry_validates()
{
    const QString validate = tool(QStringLiteral("desktop-file-validate"), QStringLiteral("desktop-file-utils"));
    QVERIFY(!validate.isEmpty());
    const Run check = run(validate, {desktop_file()});
    // Exit status and text are checked separately, so a reported warning fails the test even when
    // the program exits with 0.
    QVERIFY2(check.exit == 0, qPrintable(check.out));
    // Hints are advice (two main categories are asked for); errors and warnings are not.
    QVERIFY2(!check.out.contains(QStringLiteral("error:")) && !check.out.contains(QStringLiteral("warning:")),
             qPrintable(check.out));
}

void InstallTest::icons_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("48") << 48;
    QTest::newRow("128") << 128;
    QTest::newRow("256") << 256;
}

void InstallTest::icons()
{
    QFETCH(int, size);
    // Both places of %1 take the size, so 48 gives the folder 48x48; the second call then fills
    // %2.
    const QString path = file(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(app_id));
    QImage icon;
    QVERIFY2(icon.load(path, "PNG"), qPrintable(path));
    // Icon themes choose a file by its folder, so the real pixel size has to agree with the folder
    // name.
    QCOMPARE(icon.size(), QSize(size, size));
    QVERIFY(icon.hasAlphaChannel());
    // Transparent corners, a drawing in the middle.
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
}

void InstallTest::metainfo()
{
    // This local hides the member function file() for the rest of the body. metainfo_file() still
    // reaches the member, as it has its own scope.
    QFile file(metainfo_file());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(file.readAll());
    QVERIFY(xml.contains(QStringLiteral("<id>") + app_id + QStringLiteral("</id>")));
    // Ties the metadata to the installed desktop entry, whose file name is the same identifier
    // plus .desktop.
    QVERIFY(xml.contains(QStringLiteral("<launchable type=\"desktop-id\">") + app_id + QStringLiteral(".desktop</launchable>")));
    QVERIFY(!xml.contains(QLatin1Char('@')));  // every placeholder filled in
    // Every screenshot has a caption and is one of the pictures in docs/.
    const QRegularExpression screenshot(QStringLiteral("<screenshot[^>]*>(.*?)</screenshot>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    // The pattern's lazy group stops at the first closing tag, so neighbouring screenshots stay
    // separate matches, and the dot option lets one span several lines. The loop counts them as it
    // goes.
    int screenshots = 0;
    for (auto match = screenshot.globalMatch(xml); match.hasNext(); ++screenshots) {
        const QString body = match.next().captured(1);
        QVERIFY2(body.contains(QStringLiteral("<caption>")), qPrintable(body));
        // Captures what follows the last slash of the address, so an address ending in /docs/a.png
        // gives a.png.
        const auto image = QRegularExpression(QStringLiteral("<image>[^<]*/([^/<]+)</image>")).match(body);
        QVERIFY2(image.hasMatch(), qPrintable(body));
        // Looks in the source tree, not in the installed prefix, and needs no network.
        const QString picture = QStringLiteral(LUMAREL_SOURCE_DIR "/docs/") + image.captured(1);
        QVERIFY2(QFileInfo(picture).isFile(), qPrintable(picture));
    }
    // With no match the loop body never runs and checks nothing, so an empty result has to fail
    // here.
    QVERIFY(screenshots > 0);
}

void InstallTest::metainfo_validates()
{
    const QString appstreamcli = tool(QStringLiteral("appstreamcli"), QStringLiteral("appstream"));
    QVERIFY(!appstreamcli.isEmpty());
    // Network checks are switched off, so the result does not depend on a connection; metainfo()
    // compares the picture names with local files instead.
    const Run check = run(appstreamcli, {QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo_file()});
    QVERIFY2(check.exit == 0, qPrintable(check.out));
}

QTEST_MAIN(InstallTest)
#include "test_install.moc"

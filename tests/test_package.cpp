// The Debian package made by cpack: its control fields, and the program
// unpacked from it (never installed on this machine) started as the
// application menu would start it.
#include "support.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Names the desktop entry that started_from_the_menu() opens; the id is a compile-time definition.
const QString app_id = QStringLiteral(LUMAREL_APP_ID);

using Run = ProgramRun;

Run run(const QString &program, const QStringList &arguments, const QString &folder = QString(),
        const QProcessEnvironment &env = QProcessEnvironment())
{
    return run_program(program, arguments, folder, env);
}

}  // namespace

// initTestCase() builds the package once and fills deb_ and root_; the tests after it only read
// them. The field tests ask dpkg-deb about deb_, while the two run tests start programs out of
// root_. If initTestCase() fails, Qt Test runs none of the others.
class PackageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void control_fields_data();
    void control_fields();
    void depends();
    void started_from_the_menu();
    void command_line_runs();

private:
    // Holds the package, the unpacked tree, the home folder and the cache of the started program,
    // and deletes them all when the test object goes.
    QTemporaryDir dir_;
    QString deb_;
    QString root_;  // the unpacked tree
    QString field(const QString &name);
};

void PackageTest::initTestCase()
{
    QVERIFY(dir_.isValid());
    // Checked before cpack runs, so that a machine without the tool gets the name of the package
    // to install.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("dpkg-shlibdeps")).isEmpty(),
             "dpkg-shlibdeps not found: install the package dpkg-dev");
    const QString out = dir_.filePath(QStringLiteral("out"));
    // -B sends the package into the temporary folder, so the file counted below can only come from
    // this run.
    const Run pack = run(QStringLiteral(LUMAREL_CPACK),
                         {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out,
                          QStringLiteral("--config"), QStringLiteral(LUMAREL_BUILD_DIR "/CPackConfig.cmake")});
    QVERIFY2(pack.exit == 0, qPrintable(pack.out + pack.err));
    const QStringList debs = QDir(out).entryList({QStringLiteral("*.deb")}, QDir::Files);
    // Exactly one package is expected, which also keeps debs.first() from reading an empty list.
    QCOMPARE(debs.size(), 1);
    deb_ = out + QLatin1Char('/') + debs.first();

    root_ = dir_.filePath(QStringLiteral("root"));
    // dpkg-deb -x only extracts the files: it needs no root rights, runs no maintainer scripts and
    // leaves the package database alone.
    const Run unpack = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb_, root_});
    QVERIFY2(unpack.exit == 0, qPrintable(unpack.err));
}

// A failed call comes back as text rather than as an empty string, so the comparison that uses it
// fails with dpkg-deb's own message in view.
QString PackageTest::field(const QString &name)
{
    const Run shown = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb_, name});
    return shown.exit == 0 ? shown.out.trimmed() : QStringLiteral("(dpkg-deb failed: %1)").arg(shown.err);
}

void PackageTest::control_fields_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("package") << "Package" << "lumarel";
    QTest::newRow("version") << "Version" << LUMAREL_VERSION;
    // This value only fills the column: control_fields() replaces it with what dpkg reports, so on
    // an arm64 machine the test expects arm64.
    QTest::newRow("architecture") << "Architecture" << "amd64";
}

void PackageTest::control_fields()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    if (name == QStringLiteral("Architecture")) {
        const Run arch = run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
        value = arch.out.trimmed();
    }
    QCOMPARE(field(name), value);
}

void PackageTest::depends()
{
    const QString depends = field(QStringLiteral("Depends"));
    // Computed from the programs' libraries, plus the font of the interface.
    QStringList wanted = {
        QStringLiteral("libqt%1widgets%1").arg(LUMAREL_QT_MAJOR),
        QStringLiteral("libqt%1gui%1").arg(LUMAREL_QT_MAJOR),
        QStringLiteral("libvips42"),
        QStringLiteral("libopenjp2-7"),   // MuPDF is linked in; its libraries are not
        QStringLiteral("libjbig2dec0"),
        QStringLiteral("libdeflate0"),
        QStringLiteral("fonts-noto-cjk"),
    };
    if (LUMAREL_QT_MAJOR == 6)
        wanted << QStringLiteral("qt6-qpa-plugins");  // Qt 6's platform plugins are a package of their own
    // A substring is enough, because an entry may carry a version or a suffix: with Qt 6,
    // "libqt6widgets6t64 (>= 6.4)" contains the wanted "libqt6widgets6".
    for (const QString &package : wanted)
        QVERIFY2(depends.contains(package), qPrintable(package + QStringLiteral(" missing from: ") + depends));
    QVERIFY2(field(QStringLiteral("Maintainer")).contains(QLatin1Char('@')), qPrintable(field(QStringLiteral("Maintainer"))));
    QVERIFY(!field(QStringLiteral("Description")).isEmpty());
}

void PackageTest::started_from_the_menu()
{
    QFile entry(root_ + QStringLiteral("/usr/share/applications/") + app_id + QStringLiteral(".desktop"));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QStringList exec;
    for (const QString &line : QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Exec=")))
            exec = line.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QVERIFY(!exec.isEmpty());
    // takeFirst() also removes the program from exec, so what is left are the arguments for the
    // run below: "Exec=a b" leaves only "b".
    const QString program = root_ + QStringLiteral("/usr/bin/") + exec.takeFirst();
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));

    // A menu starts programs in the home folder.
    const QString home = dir_.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    // Without this variable the data folder falls back to .local/share under HOME, which is where
    // the checks below look.
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir_.filePath(QStringLiteral("cache")));
    // The offscreen platform needs no display server, so the test can run on a machine without a
    // desktop.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LUMAREL_REPORT_WINDOWS"), QStringLiteral("1"));
    const Run started = run(program, exec, home, env);
    QVERIFY2(started.exit == 0, qPrintable(started.err));
    // The whole output is compared, so a second window, another size or any stray line on standard
    // output fails the test.
    QCOMPARE(started.out, QStringLiteral("window\t340x150\ticon\tLumarel\n"));

    const QString data = home + QStringLiteral("/.local/share/lumarel");
    QCOMPARE(read_bytes(data + QStringLiteral("/data.json")), QByteArray("{}"));
    QVERIFY(QFileInfo(data + QStringLiteral("/tools.png")).isFile());
    // The home folder is also the working folder here, so files written relative to it would show
    // up at these two paths.
    QVERIFY(!QFileInfo::exists(home + QStringLiteral("/data.json")));
    QVERIFY(!QFileInfo::exists(home + QStringLiteral("/tools.png")));
}

void PackageTest::command_line_runs()
{
    // Started from the unpacked tree, so a copy of the program elsewhere on the machine cannot
    // answer for it.
    const Run version = run(root_ + QStringLiteral("/usr/bin/lumarel-cli"), {QStringLiteral("--version")});
    QCOMPARE(version.exit, 0);
    QVERIFY2(version.out.contains(QStringLiteral(LUMAREL_VERSION)), qPrintable(version.out));
}

QTEST_MAIN(PackageTest)
#include "test_package.moc"

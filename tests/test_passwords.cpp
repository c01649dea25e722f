// Locked PDFs on the command line: passwords as users type them, in any
// script, turned into the bytes the PDF was locked with; a wrong or missing
// one makes nothing.
#include "cli_support.h"
#include "output_names.h"
#include "support.h"

#include <QDir>
#include <QtTest>

namespace {

using Sizes = std::vector<std::pair<int, int>>;

}  // namespace

// The first test tries what is typed against the bytes a PDF was locked with; the second tries the
// ways a password can be handed over. Both run the command line program and tell refused input,
// exit code 1, from wrong usage, exit code 2.
class PasswordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // locked_with is raw bytes and typed is text, so each row fixes one conversion between them.
    // AES-256 passwords are UTF-8 after SASLprep; older encryption has no single agreed encoding,
    // so the same word is tried locked in several.
    void typed_password_opens_the_pdf_data()
    {
        QTest::addColumn<QByteArray>("locked_with");
        QTest::addColumn<bool>("aes256");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");  // empty: converted
        QTest::newRow("AES-256, as typed") << QByteArray("secret") << true << "secret" << "";
        QTest::newRow("AES-256, wrong case") << QByteArray("secret") << true << "Secret" << "wrong password";
        QTest::newRow("AES-256, none given") << QByteArray("secret") << true << "" << "--password-file";
        // SASLprep drops the soft hyphen, so the typed text becomes "password".
        QTest::newRow("AES-256, soft hyphen typed") << QByteArray("password") << true << "pass\u00adword" << "";
        // SASLprep also replaces compatibility characters: the single character for the Roman
        // numeral nine becomes the two letters "IX".
        QTest::newRow("AES-256, compatibility form") << QByteArray("IX") << true << "\u2168" << "";
        // Here the PDF was locked with the character's own UTF-8 bytes, so the prepared form "IX"
        // does not open it and the text must also be tried as typed.
        QTest::newRow("AES-256, locked unprepared") << QString("\u2168").toUtf8() << true << "\u2168" << "";
        QTest::newRow("AES-256, Chinese") << QString("密码").toUtf8() << true << "密码" << "";
        QTest::newRow("AES-128, Latin-1") << QByteArray("caf\xe9") << false << "café" << "";
        QTest::newRow("AES-128, UTF-8") << QString("café").toUtf8() << false << "café" << "";
        // In PDFDocEncoding the euro sign is the byte A0. Latin-1 has no euro sign, so neither
        // that encoding nor UTF-8 would yield these bytes.
        QTest::newRow("AES-128, PDFDocEncoding") << QByteArray("\xa0uro") << false << "€uro" << "";
        QTest::newRow("AES-128, wrong") << QByteArray("caf\xe9") << false << "cafe" << "wrong password";
    }
    void typed_password_opens_the_pdf()
    {
        QFETCH(QByteArray, locked_with);
        QFETCH(bool, aes256);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        TempWorkDir work;
        make_locked_pdf(work.file("locked.pdf"), Sizes(3, {100, 120}), locked_with, aes256);
        QStringList arguments {"convert", "locked.pdf"};
        // An empty password leaves the option out, so that row tests a locked PDF without any
        // password given.
        if (!typed.isEmpty())
            arguments << "--password" << typed;
        const ProgramRun result = run(work.path(), arguments);
        if (refusal.isEmpty()) {
            QVERIFY2(result.exit == 0, qPrintable(result.err));
            for (int page = 0; page < 3; ++page)  // every rendering thread unlocked its copy
                QCOMPARE(image_info(work.file(kPageImageFolder + QStringLiteral("/page_%1.png").arg(page))).width, 200);
            return;
        }
        QCOMPARE(result.exit, 1);
        QVERIFY2(result.err.contains(refusal), qPrintable(result.err));
        QVERIFY2(!QDir(work.file(kPageImageFolder)).exists(), "a refused PDF made its folder");
    }

    // The password from a file or from standard input stays out of the
    // process list; misuse is a usage error.
    void password_from_a_file_or_standard_input()
    {
        TempWorkDir work;
        // The password has a space in it, so a reader that cuts at the first blank fails.
        make_pdf(work.file("locked.pdf"), Sizes(1, {100, 120}), QStringLiteral("s3cret word"));
        // Only the first line counts, without its Windows line ending: "s3cret word" must remain,
        // and the second line must not matter.
        write_bytes(work.file("pw.txt"), "s3cret word\r\nsecond line\n");
        QCOMPARE(run(work.path(), {"convert", "--password-file", "pw.txt", "locked.pdf"}).exit, 0);
        // The shell sets $0 to the argument after the script, which passes the program's path
        // without quoting it into the script text. The exit code of a pipeline is that of its last
        // command, here lumarel-cli.
        const ProgramRun piped = run_program(
            QStringLiteral("/bin/sh"),
            {"-c", "printf 's3cret word\\n' | \"$0\" convert --password-file=- locked.pdf",
             QCoreApplication::applicationDirPath() + QStringLiteral("/lumarel-cli")},
            work.path());
        QVERIFY2(piped.exit == 0, qPrintable(piped.err));

        const ProgramRun missing = run(work.path(), {"convert", "--password-file", "none.txt", "locked.pdf"});
        QCOMPARE(missing.exit, 1);
        QVERIFY2(missing.err.contains("cannot read the password file"), qPrintable(missing.err));
        // What holds no line of text is refused with the file's name, never taken as an empty password.
        write_bytes(work.file("nul.txt"), QByteArray("s3cret\0word\n", 12));
        write_bytes(work.file("empty-line.txt"), "\ns3cret word\n");
        // Ten thousand bytes without a line end: refused for its length, not cut to a shorter
        // password.
        write_bytes(work.file("one-line.bin"), QByteArray(10000, 'x'));
        // /dev/zero never ends and holds no line end, so the program has to stop reading on its
        // own for this row to finish.
        const std::pair<const char *, const char *> refused[] = {{"/dev/zero", "null character"},
                                                                 {"nul.txt", "null character"},
                                                                 {"empty-line.txt", "no password"},
                                                                 {"one-line.bin", "longer than"}};
        for (const auto &[file, said] : refused) {
            const ProgramRun result = run(work.path(), {"convert", "--password-file", file, "locked.pdf"});
            QCOMPARE(result.exit, 1);
            QVERIFY2(result.err.contains(said) && result.err.contains(file), qPrintable(result.err));
        }
        // Three kinds of misuse: both password options at once, a password for a command that
        // takes none, and an option without its value.
        for (const QStringList &misuse : {QStringList {"convert", "--password", "a", "--password-file", "pw.txt", "locked.pdf"},
                                          QStringList {"compress", "720p", "jpg", "80", "--password", "a", "."},
                                          QStringList {"convert", "locked.pdf", "--password"}}) {
            const ProgramRun result = run(work.path(), misuse);
            QVERIFY2(result.exit == 2, qPrintable(misuse.join(' ') + ": " + result.err));
            QVERIFY2(result.err.contains("--help"), qPrintable(result.err));
        }
    }
};

QTEST_MAIN(PasswordsTest)
#include "test_passwords.moc"

// The languages: every text of the jobs has its English, the command line
// speaks the locale's language (the jobs' reasons too), and Qt's own
// dialogs in the window speak Chinese.
#include "cli_support.h"
#include "start.h"
#include "support_gui.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using Sizes = std::vector<std::pair<int, int>>;

namespace {

bool has_chinese(const QString &text)
{
    return text.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")));
}

}  // namespace

class LanguagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // lupdate over the sources, on a copy of the translation: a Text::tr
    // without English comes out unfinished, a text no longer used vanished.
    void every_text_has_its_english()
    {
        QTemporaryDir work;
        const QString copy = work.filePath(QStringLiteral("lumarel_en.ts"));
        QVERIFY(QFile::copy(QStringLiteral(LUMAREL_SOURCE_DIR "/translations/lumarel_en.ts"), copy));
        QProcess lupdate;
        lupdate.setProcessChannelMode(QProcess::MergedChannels);
        lupdate.start(QStringLiteral(LUMAREL_LUPDATE),
                      {"-silent", "-source-language", "zh_CN", "-target-language", "en", "-locations", "none",
                       QStringLiteral(LUMAREL_SOURCE_DIR "/src"), "-ts", copy});
        QVERIFY2(lupdate.waitForFinished(120000), qPrintable(lupdate.errorString()));
        QCOMPARE(lupdate.exitCode(), 0);
        const QString ts = QString::fromUtf8(read_bytes(copy));
        QVERIFY(ts.count(QStringLiteral("<message")) > 100);
        QStringList lacking;
        const QRegularExpression message(QStringLiteral("<source>(.*?)</source>\\s*<translation([^>]*)>"),
                                         QRegularExpression::DotMatchesEverythingOption);
        for (auto match = message.globalMatch(ts); match.hasNext();) {
            const QRegularExpressionMatch found = match.next();
            if (found.captured(2).contains(QLatin1String("type=")))
                lacking << found.captured(2).trimmed() + QStringLiteral(": ") + found.captured(1);
        }
        QVERIFY2(lacking.isEmpty(),
                 qPrintable(QStringLiteral("run scripts/translations.sh, then give these their English:\n")
                            + lacking.join(QLatin1Char('\n'))));
    }

    // The reasons of the jobs themselves, from each layer below the
    // command line, follow the locale as the command line's own words do.
    void reasons_follow_the_locale_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        QTest::newRow("missing folder") << QStringList{"long", "gone"} << "does not exist or cannot be opened"
                                        << "不存在或无法打开";
        QTest::newRow("damaged pdf") << QStringList{"convert", "junk.pdf"} << "it is not a PDF file, or the file is damaged"
                                     << "它不是PDF文件，或者文件已损坏";
        QTest::newRow("page beyond") << QStringList{"convert", "--pages", "5", "a.pdf"}
                                     << "has only 2 pages: there is no page 5" << "只有2页，没有第5页";
        QTest::newRow("damaged image") << QStringList{"long", "pages"} << "is not a png or jpg image"
                                       << "不是png或jpg图片";
        QTest::newRow("nothing to compress") << QStringList{"compress", "720p", "jpg", "80", "empty"}
                                             << "holds no png or jpg images" << "没有任何png或者jpg图片";
        QTest::newRow("wrong password") << QStringList{"convert", "--password", "guess", "locked.pdf"}
                                        << "Check the password (letter case, keyboard layout)" << "请检查密码（大小写、输入法）";
        // A reason made once, at start-up, would miss the translation.
        QTest::newRow("header bigger than data") << QStringList{"long", "bomb"}
                                                 << "the size in the image's header does not match its data"
                                                 << "图片文件头写的尺寸和数据不符";
    }
    void reasons_follow_the_locale()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        TempWorkDir work;
        make_pdf(work.file("a.pdf"), Sizes(2, {100, 120}));
        make_pdf(work.file("locked.pdf"), Sizes(1, {100, 120}), QStringLiteral("s3cret"));
        write_bytes(work.file("junk.pdf"), "not a pdf at all");
        make_pages(work.file("pages"), 2);
        write_bytes(work.file("pages/page_2.png"), "GIF89a");
        QDir().mkpath(work.file("empty"));
        QDir().mkpath(work.file("bomb"));
        QByteArray ihdr;
        append_u32(ihdr, 30000);
        append_u32(ihdr, 30000);
        ihdr += QByteArray::fromHex("0802000000");
        write_bytes(work.file("bomb/page_0.png"), QByteArray::fromHex("89504e470d0a1a0a") + png_chunk("IHDR", ihdr)
                                                      + png_chunk("IDAT", qCompress(QByteArray(64, '\0')).mid(4))
                                                      + png_chunk("IEND", QByteArray()));

        // LC_ALL, else LC_MESSAGES, else LANG decides; unset means English.
        const QList<QPair<QStringList, bool>> locales = {
            {{"C.UTF-8", "", ""}, false},
            {{"", "", ""}, false},
            {{"", "", "zh_CN.UTF-8"}, true},
            {{"", "zh_TW.UTF-8", "en_US.UTF-8"}, true},
            {{"en_GB.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8"}, false},
            {{"C", "", ""}, false},
            {{"", "", "en_US.ISO-8859-1"}, false},
        };
        for (const auto &[locale, in_chinese] : locales) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            const QStringList names = {"LC_ALL", "LC_MESSAGES", "LANG"};
            for (int i = 0; i < names.size(); ++i) {
                if (locale[i].isEmpty())
                    env.remove(names[i]);
                else
                    env.insert(names[i], locale[i]);
            }
            const Run result = run(work.path(), QStringList{"-q"} + arguments, env);
            const QString where = locale.join(QLatin1Char(',')) + QStringLiteral(": ") + result.err;
            QCOMPARE(result.exit, 1);
            QVERIFY2(result.err.contains(in_chinese ? chinese : english), qPrintable(where));
            // The inputs' names are plain ASCII: any Chinese is a text left untranslated.
            QVERIFY2(has_chinese(result.err) == in_chinese, qPrintable(where));
            // Where the terminal may not show UTF-8, English quotes are ASCII ones.
            const bool utf8 = locale.join(QString()).contains(QStringLiteral("UTF-8"));
            if (!utf8)
                QVERIFY2(!result.err.contains(QChar(0x201C)) && !result.err.contains(QChar(0x201D)), qPrintable(where));
        }
    }

    // Yes and No, the file chooser: Qt's own texts, in Chinese as the window.
    void qt_dialogs_speak_chinese()
    {
        use_qt_chinese();
        QMessageBox box(QMessageBox::Warning, QStringLiteral("错误"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No);
        QVERIFY2(has_chinese(box.button(QMessageBox::Yes)->text()), qPrintable(box.button(QMessageBox::Yes)->text()));
        QVERIFY(has_chinese(box.button(QMessageBox::No)->text()));
    }
};

QTEST_MAIN(LanguagesTest)
#include "test_languages.moc"

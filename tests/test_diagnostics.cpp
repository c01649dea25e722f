// Diagnostic lines: off until asked, then on standard output exactly as
// print_line writes them, whole when workers on several threads write at once,
// every other message still reaching the handler that was there.
#include "diagnostics.h"
#include "native_path.h"
#include "support.h"

#include <QtTest>
#include <thread>
#include <vector>

class DiagnosticsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void off_until_asked()
    {
        if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
            QSKIP("QT_LOGGING_RULES decides here");
        QVERIFY(!lumarel_diagnostics().isInfoEnabled());
        QVERIFY(lumarel_diagnostics().isWarningEnabled());
        send_diagnostics_to_stdout();
        QVERIFY(lumarel_diagnostics().isInfoEnabled());
    }

    // Lines longer than stdio's buffer, from several threads at once, with
    // a name that is not UTF-8 and a space at the end: each comes out whole,
    // once, in print_line's bytes, and nothing else does.
    void lines_from_threads_whole_and_exact()
    {
        constexpr int kThreads = 6;
        constexpr int kLines = 200;
        const QString name = path_from_native(QByteArray("scan\xb1_1.png"));
        const auto line_of = [&](int thread) {
            return QStringLiteral("排序失败 %1 %2 ").arg(thread).arg(name) + QString(9000, QChar(u'页')) + QLatin1Char(' ');
        };
        StdoutCapture capture;
        send_diagnostics_to_stdout();  // again: no second handler, no line twice
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                const QString line = line_of(t);
                for (int i = 0; i < kLines; ++i)
                    diagnostic(line);
            });
        for (std::thread &thread : threads)
            thread.join();
        const QByteArray bytes = capture.bytes();
        QVERIFY(bytes.endsWith('\n'));
        const QList<QByteArray> lines = bytes.left(bytes.size() - 1).split('\n');
        QCOMPARE(lines.size(), kThreads * kLines);
        for (int t = 0; t < kThreads; ++t) {
            const QByteArray expected = QStringLiteral("排序失败 %1 scan\\xB1_1.png ").arg(t).toUtf8()
                                        + QString(9000, QChar(u'页')).toUtf8() + ' ';
            QCOMPARE(int(lines.count(expected)), kLines);
        }
    }

    // Another category's message goes on to the handler that was there
    // (QtTest's, which expects it), never to standard output.
    void other_messages_pass_on()
    {
        StdoutCapture capture;
        send_diagnostics_to_stdout();
        QTest::ignoreMessage(QtWarningMsg, "a warning of another category");
        qWarning("a warning of another category");
        diagnostic(QStringLiteral("图片导出成功"));
        QCOMPARE(capture.bytes(), QByteArray("图片导出成功\n"));
    }
};

QTEST_GUILESS_MAIN(DiagnosticsTest)
#include "test_diagnostics.moc"

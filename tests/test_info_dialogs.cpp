// The four information dialogs of the menus: their titles, sizes and texts,
// and that they stay beside the window without blocking it.
#include "support_gui.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#ifndef LUMAREL_FEEDBACK_GROUP
#error "the build passes the feedback group number to the tests"
#endif

// Lets the toolkit delete what was closed and scheduled for deletion.
static void delete_replaced()
{
    // Deferred deletions normally wait until control returns to an event loop. The test function
    // does not return to one between its steps, so the pending events are sent here by hand; the
    // null receiver covers the objects of this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Matches on the object name and the type together, at any depth below the window, and gives null
// when nothing matches.
static QAction *menu_action(const MainWindow &window, const char *name)
{
    return window.findChild<QAction *>(QString::fromLatin1(name));
}

static QList<QDialog *> info_dialogs(const MainWindow &window)
{
    // Only direct children count, so a dialog owned by another widget would not be found. Hidden
    // dialogs are listed too, which the closing check at the end of the test relies on.
    return window.findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly);
}

static QString joined(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n'));
}

// Used as the last line of each expected text. As joined() puts a newline before it, those texts
// end in a newline and the spaces; the version text ends in sixteen.
static const QString eight = QString(8, QLatin1Char(' '));

class InfoDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void information_dialogs_data()
    {
        // One-based place of the entry in the actions array of information_dialogs(), which
        // subtracts 1. The order there and the numbers in the rows have to change together.
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("text");

        // joined() adds a real newline after each piece, so the label must hold both the break tag
        // and the newline. The comparison is exact, spaces included.
        const QString notice = joined({
            "<b>使用说明</b>：",
            "主要功能有格式转换、图片拼接，图片压缩三项<br>",
            "<b>格式转换</b>：目前只支持pdf转png<br>",
            "<b>图片拼接</b>：<br>",
            "1.支持自定义拼接路径。<br>",
            "2.默认路径是你转成png图片后的路径。<br>",
            "3.可以设置为一键拼接成一张长图。<br>",
            "4.自定义拼接还可以按单列拼成长图，或者按矩阵进行拼接。<br>",
            "5.单列拼接指的是按多张图拼接成一张图，比如15张图，<br>",
            "  可以按5张图拼成一张长图，这样就获得了3张长图。<br>",
            "6.矩阵拼接类似微信的九宫格，比如3行三列为一张长图，<br>",
            "  中间可以设置10像素的间隙，然后可以获得多张这样的长图。<br>",
            "7.矩阵拼接兼容单列拼接，即列为1，间隙为0时即为单列拼接。<br>",
            "<b>图片压缩</b>：<br>",
            "1.关于宽度<br>",
            "  普通模式即自动压缩成1M以内，<br>",
            "  720p和1080p则自动压缩图片为这个宽度<br>",
            "2.关于格式<br>",
            "  即压缩后图片的格式是jpg还是png<br>",
            "3.关于压缩比<br>",
            "  即压缩成jpg格式时，图片的质量百分比。",
            eight,
        });
        // Line 16 is free wording about the move to Qt 5; checked apart.
        const QString update = joined({
            "<b>V1.1版更新记录：</b><br>",
            "1.增加窗口抽屉功能,将图片转换、图片拼接、图片压缩功能拆分。<br>",
            "2.增加更多自定义功能,可以自定义图片文件夹来源,<br>",
            "还可以自定义拼接方式了。<br>",
            "3.优化了压缩图片算法的一个小bug,增加了压缩图片的最终格式自定义，<br>",
            "可以选择压缩为jpg或者png。<br>",
            "4.自定义拼接中，单列拼接与矩阵拼接多了一个翻转的过度动画。<br>",
            "5.加入操作历史记录保留，自动保留上次的操作的方式<br>",
            "注意，只会保留你的最后一次转图片、拼接图片、压缩图片的记录，<br>",
            "选择文件的记录不在此列<br>",
            "6.导出路径更改为与原pdf路径同级<br>",
            "7.导出图片时自动删除上次导出的图片<br>",
            "7.其他更新请阅读使用说明<br>",
            "<br>",
            "<b>V1.0版更新记录：</b><br>",
            "<the move to Qt 5>",
            "2.增加了进度条，减少等待时间<br>",
            "3.选择pdf文件时，默认上次的路径<br>",
            "4.增加了二次确认操作<br>",
            "5.使用多线程，提高了软件速度<br>",
            "6.美化了GUI，变得好看了<br>",
            eight,
        });
        // The group number comes from the build, so this expectation follows the configured value
        // and needs no edit when that changes.
        const QString feedback =
            joined({QStringLiteral("qq群：<b>") + QStringLiteral(LUMAREL_FEEDBACK_GROUP) + "</b><br>", eight});
        const QString about = joined({eight + "版本号：<b>V1.1</b><br>", eight + "编译日期：2020年6月3日<br>",
                                      eight + eight});

        QTest::newRow("使用说明") << 1 << "使用说明" << QSize(500, 450) << notice;
        QTest::newRow("更新记录") << 2 << "更新记录" << QSize(500, 450) << update;
        QTest::newRow("我要反馈") << 3 << "我要反馈" << QSize(500, 150) << feedback;
        QTest::newRow("版本号") << 4 << "关于" << QSize(500, 150) << about;
    }

    void information_dialogs()
    {
        QFETCH(int, action);
        QFETCH(QString, title);
        QFETCH(QSize, size);
        QFETCH(QString, text);

        // Declared before the window, so it is destroyed after it.
        TempWorkDir work;
        make_working_files();
        MainWindow window;
        QAction *const actions[] = {menu_action(window, "instructions_action"), menu_action(window, "changes_action"),
                                    menu_action(window, "feedback_action"), menu_action(window, "version_action")};

        // A modal dialog would block the trigger; close it so the test fails instead of hanging.
        QTimer guard;
        // A modal dialog run by exec() spins its own event loop inside trigger(), and that loop is
        // what lets this timer fire. Without a modal dialog the handler has nothing to close.
        connect(&guard, &QTimer::timeout, &guard, [] {
            if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                modal->reject();
        });
        guard.start(500);

        // Dialogs the window already owns are taken out of the later list, so what remains is what
        // the trigger created.
        const QList<QDialog *> before = info_dialogs(window);
        actions[action - 1]->trigger();
        QList<QDialog *> opened = info_dialogs(window);
        for (QDialog *old : before)
            opened.removeOne(old);
        // A failed comparison returns from the test function, so opened[0] is reached only when
        // the list has exactly one element.
        QCOMPARE(opened.size(), 1);
        QDialog *dialog = opened[0];

        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->windowModality(), Qt::NonModal);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(dialog->windowTitle(), title);
        QCOMPARE(dialog->size(), size);
        QCOMPARE(dialog->minimumSize(), QSize(340, 150));
        // This is the toolkit's default maximum, meaning that no upper limit was set on the
        // dialog.
        QCOMPARE(dialog->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        // With no layout, nothing moves or stretches the label when the dialog is resized; its
        // position and size are the ones set on it directly.
        QVERIFY(dialog->layout() == nullptr);

        const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
        QCOMPARE(labels.size(), 1);
        QLabel *label = labels[0];
        QCOMPARE(label->font().pointSize(), 9);
        QCOMPARE(label->textFormat(), Qt::AutoText);
        // Under AutoText the label uses this same test to pick rich text. If it said no, the tags
        // would be shown as plain characters.
        QVERIFY(Qt::mightBeRichText(label->text()));
        QCOMPARE(label->pos(), QPoint(0, 0));
        QCOMPARE(label->size(), label->sizeHint());
        if (action == 2) {
            QStringList lines = label->text().split(QLatin1Char('\n'));
            QCOMPARE(lines.size(), 22);
            const QString qt5_line = lines[15];
            QVERIFY2(qt5_line.startsWith("1.") && qt5_line.contains("Qt") && qt5_line.endsWith("<br>"),
                     qPrintable(qt5_line));
            lines[15] = QStringLiteral("<the move to Qt 5>");
            QCOMPARE(joined(lines), text);
        } else {
            QCOMPARE(label->text(), text);
        }

        // Larger is allowed and the label stays put; smaller than 340 x 150 is not.
        dialog->resize(700, 600);
        QCOMPARE(dialog->size(), QSize(700, 600));
        QCOMPARE(label->pos(), QPoint(0, 0));
        // The request is raised to the minimum in each direction: 100 x 100 becomes 340 x 150.
        dialog->resize(100, 100);
        QCOMPARE(dialog->size(), QSize(340, 150));

        // Choosing the entry again opens a second dialog beside the first.
        actions[action - 1]->trigger();
        // Two more than at the start: the first dialog, still open, and the new one. Reusing the
        // first would give only one more.
        QCOMPARE(info_dialogs(window).size(), before.size() + 2);
        QVERIFY(dialog->isVisible());

        // Closing hides the dialog; the main window keeps it.
        dialog->close();
        // If close() had scheduled the dialog for deletion, it would be gone after this call. The
        // list is therefore searched for the pointer before isVisible() is called through it.
        delete_replaced();
        QVERIFY(info_dialogs(window).contains(dialog));
        QVERIFY(!dialog->isVisible());
    }
};

QTEST_MAIN(InfoDialogsTest)
#include "test_info_dialogs.moc"

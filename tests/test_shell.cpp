// The application shell: working files at start-up, the main window, the menu
// bar that moves from panel to panel, the navigation strip, and the design's
// geometry of every panel and stitching dialog.
#include "support_gui.h"
#include "tools_png.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

// The bytes reach the disk when the QFile goes out of scope at the end, so a caller can read the
// file straight after the call. A failed check here marks the running test as failed but returns
// from this helper only, and the test itself goes on. An existing file of that name is emptied
// first.
static void put_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Lets the toolkit delete the panels that were replaced.
static void delete_replaced()
{
    // Objects given to deleteLater() wait for the event loop, which a test function does not
    // return to between its steps. Sending just these events to all receivers (nullptr) makes the
    // deletion happen now, so a QPointer checked after this call tells whether its widget is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Both arrays run in the order of the panels and are read with index - 1. The numbers 1 to 3 are
// the only valid ones: 0 or 4 would read outside the array, as nothing checks the range.
static const char *const cell_names[] = {"conversion_cell", "stitching_cell", "compression_cell"};
static const char *const panel_names[] = {"conversion_panel", "stitching_panel", "compression_panel"};

// The navigation cell of the panel numbered index (1 to 3) in panel.
static QWidget *cell(QWidget *panel, int index)
{
    // Only direct children count, so a cell nested deeper in the panel would be reported as
    // missing. A null panel gives a null cell, which the caller has to check for.
    return panel ? panel->findChild<QWidget *>(QString::fromLatin1(cell_names[index - 1]),
                                               Qt::FindDirectChildrenOnly)
                 : nullptr;
}

// Whether widget is the panel numbered index (1 to 3).
static bool is_panel(const QWidget *widget, int index)
{
    return widget && widget->objectName() == QLatin1String(panel_names[index - 1]);
}

static void build_panel(MainWindow &window, int index)
{
    // The cast needs the enumerators of PanelIndex to be 0, 1 and 2 in the order of panel_names:
    // index 2 becomes 1, the stitching panel. Reordering either one makes the is_panel checks of
    // the tests fail.
    window.show_panel(PanelIndex(index - 1));
}

static QAction *menu_action(const MainWindow &window, const char *name)
{
    // Searches the window's children at every depth and gives null when no action has the name.
    return window.findChild<QAction *>(QString::fromLatin1(name));
}

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot named without that ending. Tests that create a MainWindow themselves declare the
// TempWorkDir before it. Locals are destroyed in reverse order, so the window goes first and the
// folder after it.
class ShellTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void first_start_makes_working_files()
    {
        // Has to come before make_working_files, so that the files are made in an empty folder and
        // not beside the test program.
        TempWorkDir work;
        make_working_files();
        QCOMPARE(read_bytes(work.file("data.json")), QByteArray("{}"));

        // The icon is the embedded one, byte for byte: one line of standard Base64.
        const QByteArray encoded(img);
        // A line break would also make the strict decoding below fail. Checking it first names the
        // cause.
        QVERIFY(!encoded.contains('\n'));
        // With this flag a character outside the alphabet is an error instead of being skipped.
        // The result converts to false on an error, so it is tested before it is dereferenced.
        const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(decoded);
        QCOMPARE(read_bytes(work.file("tools.png")), *decoded);

        // A 200 x 200 PNG, 8 bits per channel RGBA, not interlaced.
        const QByteArray png = *decoded;
        // The signature takes bytes 0 to 7 and the first chunk's length bytes 8 to 11, so the
        // chunk's type starts at 12 and its data at 16. Width and height are four bytes each with
        // the highest first: 000000c8 is 200. Depth, colour type and interlace follow at 24, 25
        // and 28.
        QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
        QCOMPARE(png.mid(12, 4), QByteArray("IHDR"));
        QCOMPARE(png.mid(16, 8), QByteArray::fromHex("000000c8000000c8"));
        QCOMPARE(int(png[24]), 8);  // bit depth
        QCOMPARE(int(png[25]), 6);  // colour type: RGBA
        QCOMPARE(int(png[28]), 0);  // no interlace

        // The header alone does not show that the picture data can be read, so the file is also
        // decoded by Qt, and the later checks look at real pixels.
        QImage icon;
        QVERIFY(icon.load(work.file("tools.png")));
        QCOMPARE(icon.size(), QSize(200, 200));
        QVERIFY(icon.hasAlphaChannel());
        QCOMPARE(icon.format(), QImage::Format_ARGB32);
        // Transparent around the picture, opaque in the middle where the tools cross.
        for (const QPoint corner : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 199), QPoint(199, 199)})
            QCOMPARE(qAlpha(icon.pixel(corner)), 0);
        QCOMPARE(qAlpha(icon.pixel(100, 100)), 255);

        // Created before the window, so it is already there if building the window opens a message
        // box.
        ModalAnswerer answerer;
        MainWindow window;
        QVERIFY(window.isVisible());
        QVERIFY(window.windowIcon().availableSizes().contains(QSize(200, 200)));
        QVERIFY(in_panel<QLineEdit>(window, "pdf_path_field"));
        QCOMPARE(in_panel<QLineEdit>(window, "pdf_path_field")->text(), QString());
        // Runs the event loop for a moment, so that a box opened by a timer or a posted event has
        // time to appear before the counts are compared with zero.
        QTest::qWait(50);
        QCOMPARE(answerer.boxes.size(), 0);
        QCOMPARE(answerer.unexpected, 0);
        // Nothing is written at start-up.
        QCOMPARE(read_bytes(work.file("data.json")), QByteArray("{}"));
    }

    // Both names are taken before make_working_files runs, so it must leave each file alone
    // whatever it holds. The settings are compared again once the window exists, because building
    // the window reads them too.
    void existing_files_untouched()
    {
        TempWorkDir work;
        const QByteArray settings(R"({"pdf_path": "D:/docs/\u62a5\u544a.pdf", "zip_num": "80"})");
        // Not an image at all: the file must be kept even though it is useless as an icon, and the
        // window must still open.
        const QByteArray not_a_png("whatever the user put here");
        put_file(work.file("data.json"), settings);
        put_file(work.file("tools.png"), not_a_png);

        make_working_files();
        QCOMPARE(read_bytes(work.file("data.json")), settings);
        QCOMPARE(read_bytes(work.file("tools.png")), not_a_png);

        MainWindow window;
        QVERIFY(window.isVisible());
        QCOMPARE(in_panel<QLineEdit>(window, "pdf_path_field")->text(), QStringLiteral("D:/docs/报告.pdf"));
        QVERIFY(!window.values().pdf_path);  // shown, but not chosen in this run
        QCOMPARE(read_bytes(work.file("data.json")), settings);
    }

    void saved_path_asks_before_use()
    {
        TempWorkDir work;
        put_file(work.file("data.json"), R"({"pdf_path": "D:/docs/a.pdf"})");
        make_working_files();
        MainWindow window;
        ModalAnswerer answerer;
        // The answer is queued before the click, because a modal box keeps mouseClick from
        // returning until the box is closed.
        answerer.answer(ModalAnswerer::No);
        QTest::mouseClick(in_panel<QPushButton>(window, "convert_button"), Qt::LeftButton);
        QVERIFY(answerer.idle());
        // One question, asked once: the start-up build left no second handler behind.
        QCOMPARE(answerer.boxes.size(), 1);
        QCOMPARE(answerer.boxes[0].title, QStringLiteral("错误"));
        QCOMPARE(answerer.unexpected, 0);
        // After the answer No the saved path has not become the chosen one, and no job has been
        // started with it.
        QVERIFY(!window.values().pdf_path);
        QVERIFY(!window.jobs().progress_dialog());
    }

    // In each row one of the two names is occupied by a folder, and the other name is the file
    // that must still be made.
    void entry_is_a_folder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        QTest::newRow("data.json") << "data.json" << "tools.png";
        QTest::newRow("tools.png") << "tools.png" << "data.json";
    }

    void entry_is_a_folder()
    {
        QFETCH(QString, folder);
        QFETCH(QString, file);
        TempWorkDir work;
        // Made before the working files, so that the attempt to create a file of this name meets
        // the folder.
        QVERIFY(QDir(work.path()).mkdir(folder));

        make_working_files();
        // The folder is neither removed nor replaced, and failing on one name does not stop the
        // other file from being made. Both rows are needed, since either file could be the one
        // handled first.
        QVERIFY(QFileInfo(work.file(folder)).isDir());
        QVERIFY(QFileInfo(work.file(file)).isFile());

        MainWindow window;
        QVERIFY(window.isVisible());
        QCOMPARE(in_panel<QLineEdit>(window, "pdf_path_field")->text(), QString());
        // The other panels must also build while one of the working files is missing.
        window.show_panel(PanelIndex::Stitching);
        window.show_panel(PanelIndex::Compression);
        QVERIFY(is_panel(window.centralWidget(), 3));
    }

    // The real program, as a user starts it, with a settings file it must not trust.
    void hostile_settings_file_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("settings");  // null: a named pipe
        // The brackets balance and the path before them is valid, so the depth is the only unusual
        // thing about this text. A parser that calls itself once per level could run out of stack
        // on it.
        const QByteArray deep = QByteArray("{\"pdf_path\": \"D:/a.pdf\", \"a\": ") + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
        QTest::newRow("nested 100,000 levels") << "data.json" << deep;
        // 2 << 20 is 2,097,152 bytes of padding alone, so with the JSON around it the file is a
        // little over 2 MiB. It is well formed, and only its size is unusual.
        QTest::newRow("2 MiB") << "data.json" << QByteArray("{\"pdf_path\": \"D:/a.pdf\", \"pad\": \"") + QByteArray(2 << 20, 'x') + "\"}";
        // A default QByteArray is null, which is different from empty, so the test can tell this
        // row from a file without content. Opening a pipe for reading normally blocks until
        // somebody opens it for writing, and here nobody does.
        QTest::newRow("named pipe") << "data.json" << QByteArray();
        QTest::newRow("named pipe for the icon") << "tools.png" << QByteArray();
    }

    // Runs in a process of its own, so that a crash or a hang caused by the file ends as a failed
    // row and does not take the test program down with it.
    void hostile_settings_file()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, settings);
        TempWorkDir work;
        if (settings.isNull())
            make_fifo(work.file(name));
        else
            put_file(work.file(name), settings);

        // The whole environment is copied and one variable added, since the program still needs
        // the rest, such as its display settings. The test never closes the program: it relies on
        // a run with this variable printing its windows and ending by itself.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUMAREL_REPORT_WINDOWS"), QStringLiteral("1"));
        QProcess program;
        program.setWorkingDirectory(work.path());
        program.setProcessEnvironment(env);
        // The program is expected in the folder of the test's own executable. If it cannot be
        // started, waitForFinished returns false as well, so that case also ends in the failure
        // below.
        program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/lumarel"), QStringList());
        // A generous bound, so a start that hangs fails instead of stalling the run.
        if (!program.waitForFinished(120000)) {
            program.kill();
            // Waits for the killed process to be gone, so that neither the QProcess nor the
            // temporary folder is destroyed while it still runs.
            program.waitForFinished();
            QFAIL("the program did not end");
        }
        // The exit code means something only after a normal exit, so the status is checked first.
        // A stack overflow would show here as a crash.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        // Without a readable icon file the window goes without its icon.
        const QString icon = name == "tools.png" ? QStringLiteral("no-icon") : QStringLiteral("icon");
        // Looks for the line anywhere in the output, so other lines may stand around it. On a
        // failure the whole output is printed.
        QVERIFY2(out.contains(QStringLiteral("window\t340x150\t%1\tLumarel\n").arg(icon)), qPrintable(out));
        // Starting only reads: the file stays as it was.
        if (settings.isNull())
            QVERIFY(QFileInfo(work.file(name)).exists() && !QFileInfo(work.file(name)).isFile());
        else
            QCOMPARE(read_bytes(work.file(name)), settings);
    }

    void main_window()
    {
        TempWorkDir work;
        make_working_files();
        MainWindow window;

        QVERIFY(window.isVisible());  // construction alone shows it
        QCOMPARE(window.windowTitle(), QStringLiteral("Lumarel"));
        QCOMPARE(window.size(), QSize(340, 150));
        QCOMPARE(window.minimumSize(), QSize(340, 150));
        QCOMPARE(window.maximumSize(), QSize(340, 150));
        // With equal minimum and maximum sizes the toolkit cuts any request back to them, so 600 x
        // 400 must leave the window at 340 x 150.
        window.resize(600, 400);
        QCOMPARE(window.size(), QSize(340, 150));

        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // One pixel of tolerance covers the rounding of integer centres. On an available area of
        // 1920 x 1080 at 0,0 a window placed at 790,465 has its centre at 959,539, the same as the
        // area's.
        const QPoint centre = QRect(window.pos(), QSize(340, 150)).center();
        QVERIFY2(qAbs(centre.x() - available.center().x()) <= 1 && qAbs(centre.y() - available.center().y()) <= 1,
                 qPrintable(QStringLiteral("window at %1,%2").arg(window.x()).arg(window.y())));

        // The two fonts differ in size only. Both take their family from the application's font.
        QCOMPARE(window.look().font_8.pointSize(), 8);
        QCOMPARE(window.look().font_9.pointSize(), 9);
        QCOMPARE(window.look().font_8.family(), QApplication::font().family());
        QCOMPARE(window.look().font_9.family(), QApplication::font().family());
    }

    void menu_bar()
    {
        TempWorkDir work;
        make_working_files();
        MainWindow window;

        // The bar is a child of the panel and not of the window directly. findChild still reaches
        // it because it searches all levels by default.
        QMenuBar *bar = window.findChild<QMenuBar *>(QStringLiteral("menu_bar"));
        QVERIFY(bar);
        QVERIFY(window.menuWidget() == nullptr);  // not the window's own menu bar
        QWidget *panel = window.centralWidget();
        QVERIFY(is_panel(panel, 1));
        QVERIFY(bar->parentWidget() == panel);
        QCOMPARE(bar->pos(), QPoint(0, 0));
        QVERIFY(bar->isVisible());
        // The window's layout does not manage this bar, so its size has to be set by the program.
        // Too small a size would cut off menu titles.
        QCOMPARE(bar->size(), bar->sizeHint());
        // In front of the panel's other widgets.
        QVERIFY(panel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).constLast() == bar);
        QCOMPARE(bar->font().pointSize(), 8);

        const QList<QAction *> menus = bar->actions();
        QCOMPARE(menus.size(), 2);
        // The ampersand marks the keyboard shortcut letter. It is part of text() although it is
        // not drawn as such.
        QCOMPARE(menus[0]->text(), QStringLiteral("&菜单"));
        QCOMPARE(menus[1]->text(), QStringLiteral("&关于"));
        QMenu *about = window.findChild<QMenu *>(QStringLiteral("about_menu"));
        QVERIFY(about && menus[1]->menu() == about);
        // The order matters below: the first three entries belong to the first menu, the fourth to
        // the about menu, and the captions are compared by the same positions.
        const QList<QAction *> actions = {menu_action(window, "instructions_action"), menu_action(window, "changes_action"),
                                          menu_action(window, "feedback_action"), menu_action(window, "version_action")};
        QCOMPARE(menus[0]->menu()->actions(), (QList<QAction *>{actions[0], actions[1], actions[2]}));
        QCOMPARE(about->actions(), QList<QAction *>{actions[3]});

        const QStringList captions = {"使用说明", "更新记录", "我要反馈", "版本号"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(actions[i]->text(), captions[i]);
            QCOMPARE(actions[i]->font().pointSize(), 8);
            // The window owns the actions, so they outlive a panel that is replaced.
            QVERIFY(actions[i] && actions[i]->parent() == &window);
        }
    }

    // The nine rows are every pair of a starting panel and a pressed cell.
    void navigation_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("pressed");  // the panel whose cell is pressed
        QTest::addColumn<int>("to");  // 0: the cell is the current panel's label
        QTest::newRow("conversion -> stitching") << 1 << 2 << 2;
        QTest::newRow("conversion -> compression") << 1 << 3 << 3;
        QTest::newRow("conversion, own cell") << 1 << 1 << 0;
        QTest::newRow("stitching -> conversion") << 2 << 1 << 1;
        QTest::newRow("stitching -> compression") << 2 << 3 << 3;
        QTest::newRow("stitching, own cell") << 2 << 2 << 0;
        QTest::newRow("compression -> conversion") << 3 << 1 << 1;
        QTest::newRow("compression -> stitching") << 3 << 2 << 2;
        QTest::newRow("compression, own cell") << 3 << 3 << 0;
    }

    void navigation()
    {
        QFETCH(int, from);
        QFETCH(int, pressed);
        QFETCH(int, to);
        TempWorkDir work;
        put_file(work.file("data.json"), R"({"pdf_path": "D:/docs/a.pdf"})");
        make_working_files();
        MainWindow window;
        // A QPointer turns null when its object is deleted, so the later checks can tell a bar
        // that was moved from one that was deleted and made again.
        QPointer<QMenuBar> bar = window.findChild<QMenuBar *>(QStringLiteral("menu_bar"));
        build_panel(window, from);
        // Clears the panels replaced on the way to the starting one. Any deletion seen after the
        // click is then the click's own doing.
        delete_replaced();

        QPointer<QWidget> old_panel = window.centralWidget();
        QVERIFY(is_panel(old_panel, from));
        const QStringList captions = {"格式转换", "图片拼接", "图片压缩"};
        for (int i = 0; i < 3; ++i) {
            QWidget *widget = cell(old_panel, i + 1);
            QVERIFY2(widget, qPrintable(captions[i]));
            QCOMPARE(widget->font().pointSize(), 8);
            // The cell of the current panel is a label and the other two are buttons. From
            // stitching (2), for example, the cells are button, label, button.
            if (i + 1 == from) {
                auto *label = qobject_cast<QLabel *>(widget);
                QVERIFY(label);
                QCOMPARE(label->text(), captions[i]);
                QCOMPARE(label->alignment(), Qt::Alignment(Qt::AlignCenter));
            } else {
                auto *button = qobject_cast<QPushButton *>(widget);
                QVERIFY(button);
                QCOMPARE(button->text(), captions[i]);
            }
        }

        // The pressed button belongs to the panel being replaced, and its click is still being
        // handled while the new panel is built. That is why the old panel is deleted later and not
        // on the spot.
        QTest::mouseClick(cell(old_panel, pressed), Qt::LeftButton);
        delete_replaced();
        // Pressing the label must change nothing: the same panel object stays, not a new one of
        // the same kind, and the bar stays in it.
        if (to == 0) {
            QVERIFY(old_panel);
            QVERIFY(window.centralWidget() == old_panel);
            QVERIFY(bar->parentWidget() == old_panel);
            return;
        }
        QVERIFY(!old_panel);  // replaced and deleted
        QWidget *panel = window.centralWidget();
        QVERIFY(is_panel(panel, to));
        QVERIFY(panel->isVisible());
        QVERIFY(bar);  // moved, never deleted
        QVERIFY(bar == window.findChild<QMenuBar *>(QStringLiteral("menu_bar")));
        QVERIFY(bar->parentWidget() == panel);
        QCOMPARE(bar->pos(), QPoint(0, 0));
        // Giving a widget a new parent hides it, so a bar that was moved must also be shown again.
        QVERIFY(bar->isVisible());
        QCOMPARE(window.findChildren<QMenuBar *>().size(), 1);
        // In the new panel its own cell has become the label, so it can no longer be pressed to
        // open the same panel.
        QVERIFY(qobject_cast<QLabel *>(cell(panel, to)));
    }

    // A replaced panel goes with all its widgets: nothing of it is left to press.
    void replaced_panel_is_deleted()
    {
        TempWorkDir work;
        make_working_files();
        MainWindow window;
        QPointer<QWidget> conversion = window.centralWidget();
        // Taken before the click, since the widgets cannot be looked up once their panel is gone.
        // Plain pointers would dangle here, while QPointers can still be tested.
        const QList<QPointer<QWidget>> conversion_widgets = {
            in_panel(window, "pdf_path_field"), in_panel(window, "choose_file_button"),
            in_panel(window, "convert_button"), in_panel(window, "quit_button")};
        QTest::mouseClick(cell(conversion, 2), Qt::LeftButton);
        delete_replaced();
        QVERIFY(is_panel(window.centralWidget(), 2));
        QVERIFY(!conversion);
        for (const QPointer<QWidget> &widget : conversion_widgets)
            QVERIFY(!widget);

        // The second round replaces a panel that was itself opened through the strip, where the
        // first replaced the one built at start-up.
        QPointer<QWidget> stitching = window.centralWidget();
        QPointer<QWidget> folder_field = in_panel(window, "folder_field");
        QPointer<QWidget> choose_folder_button = in_panel(window, "choose_folder_button");
        // Both must be found first, because a pointer that was null from the beginning would pass
        // the later checks with nothing deleted.
        QVERIFY(folder_field && choose_folder_button);
        QTest::mouseClick(cell(stitching, 3), Qt::LeftButton);
        delete_replaced();
        QVERIFY(is_panel(window.centralWidget(), 3));
        QVERIFY(!stitching);
        QVERIFY(!folder_field);
        QVERIFY(!choose_folder_button);
    }

    void saved_path_refills_conversion_panel()
    {
        TempWorkDir work;
        put_file(work.file("data.json"), R"({"pdf_path": "D:/docs/\u62a5\u544a.pdf"})");
        make_working_files();
        MainWindow window;
        const QString saved = QStringLiteral("D:/docs/报告.pdf");
        QCOMPARE(in_panel<QLineEdit>(window, "pdf_path_field")->text(), saved);

        // The keys go in at the cursor, which stands at the end of the text the field was filled
        // with, so the result is the saved path followed by /typed.
        QTest::keyClicks(in_panel<QLineEdit>(window, "pdf_path_field"), QStringLiteral("/typed"));
        QCOMPARE(in_panel<QLineEdit>(window, "pdf_path_field")->text(), saved + QStringLiteral("/typed"));
        QTest::mouseClick(cell(window.centralWidget(), 2), Qt::LeftButton);
        delete_replaced();
        QTest::mouseClick(cell(window.centralWidget(), 1), Qt::LeftButton);
        delete_replaced();
        // A typed path is the path in force, so the rebuilt panel shows it.
        QCOMPARE(in_panel<QLineEdit>(window, "pdf_path_field")->text(), saved + QStringLiteral("/typed"));
        // Typing has made the path a chosen value. A path that is only loaded from the settings
        // leaves pdf_path empty, as existing_files_untouched checks.
        QCOMPARE(window.values().pdf_path, std::optional<QString>(saved + QStringLiteral("/typed")));

        // The strip reached the controller's builder: the new buttons are connected, once.
        ModalAnswerer answerer;
        answerer.answer(ModalAnswerer::No);
        QTest::mouseClick(in_panel<QPushButton>(window, "convert_button"), Qt::LeftButton);
        // A handler connected twice would run twice for one click and ask a second time.
        QCOMPARE(answerer.boxes.size(), 1);
        QCOMPARE(answerer.unexpected, 0);
    }

    void conversion_panel()
    {
        TempWorkDir work;
        make_working_files();
        MainWindow window;
        QWidget *panel = window.centralWidget();
        QVERIFY(is_panel(panel, 1));

        auto *caption = in_panel<QLabel>(window, "pdf_path_label");
        QVERIFY(caption && caption->parentWidget() == panel);
        QCOMPARE(caption->text(), QStringLiteral("pdf路径"));
        // alignment() returns a flags type and QCOMPARE needs both sides to have the same type,
        // hence the explicit Qt::Alignment.
        QCOMPARE(caption->alignment(), Qt::Alignment(Qt::AlignCenter));
        QCOMPARE(caption->font().pointSize(), 8);

        auto *field = in_panel<QLineEdit>(window, "pdf_path_field");
        QVERIFY(field && field->parentWidget() == panel);
        QCOMPARE(field->font().pointSize(), 8);

        // Listed in the order of building, which the captions and the focus checks below both rely
        // on.
        const QList<QPushButton *> buttons = {in_panel<QPushButton>(window, "choose_file_button"),
                                              in_panel<QPushButton>(window, "convert_button"),
                                              in_panel<QPushButton>(window, "quit_button")};
        const QStringList texts = {"选择文件", "pdf转png", "退出软件"};
        for (int i = 0; i < 3; ++i) {
            QVERIFY(buttons[i] && buttons[i]->parentWidget() == panel);
            QCOMPARE(buttons[i]->text(), texts[i]);
            QCOMPARE(buttons[i]->font().pointSize(), 9);
        }
        // Keyboard focus follows the order of building.
        QVERIFY(field->nextInFocusChain() == buttons[0]);
        // The focus chain holds every widget of the window, even those that take no focus. A
        // widget built between two of these buttons would therefore break the check.
        QVERIFY(buttons[0]->nextInFocusChain() == buttons[1]);
        QVERIFY(buttons[1]->nextInFocusChain() == buttons[2]);
    }

    // The design's geometry, once for every widget of the panels and the
    // custom stitching dialogs: at the default font (ratio 1) each widget sits
    // where the design drew it. Other scales and fonts are test_scaling's.
    void design_geometry_data()
    {
        QTest::addColumn<QString>("where");  // a panel's or a dialog's name
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("design");
        // The row's name joins both parts because a widget name alone is not unique: folder_field,
        // for one, exists in two panels.
        const auto row = [](const char *where, const char *name, QRect design) {
            QTest::addRow("%s %s", where, name) << QString::fromLatin1(where) << QString::fromLatin1(name) << design;
        };
        // The strip is the same in every panel. Its cells touch without gaps: 90 + 80 is 170, 170
        // + 80 is 250, and the last one ends at 330, inside the window's width of 340.
        for (const char *panel : panel_names) {
            row(panel, "conversion_cell", {90, 0, 80, 24});
            row(panel, "stitching_cell", {170, 0, 80, 24});
            row(panel, "compression_cell", {250, 0, 80, 24});
        }
        row("conversion_panel", "pdf_path_label", {15, 40, 69, 20});
        row("conversion_panel", "pdf_path_field", {90, 40, 220, 26});
        row("conversion_panel", "choose_file_button", {10, 95, 93, 29});
        row("conversion_panel", "convert_button", {115, 95, 93, 29});
        row("conversion_panel", "quit_button", {220, 95, 93, 29});
        row("stitching_panel", "folder_label", {15, 40, 80, 20});
        row("stitching_panel", "folder_field", {90, 40, 220, 26});
        row("stitching_panel", "choose_folder_button", {10, 95, 93, 29});
        row("stitching_panel", "long_image_button", {115, 95, 93, 29});
        row("stitching_panel", "custom_stitch_button", {220, 95, 93, 29});
        row("compression_panel", "folder_label", {15, 40, 80, 20});
        row("compression_panel", "folder_field", {90, 40, 220, 26});
        row("compression_panel", "width_label", {10, 80, 35, 20});
        row("compression_panel", "width_box", {45, 80, 60, 25});
        row("compression_panel", "picture_type_label", {120, 80, 40, 20});
        row("compression_panel", "picture_type_box", {155, 80, 50, 25});
        row("compression_panel", "quality_label", {220, 80, 51, 20});
        row("compression_panel", "quality_field", {265, 80, 25, 25});
        row("compression_panel", "percent_label", {295, 80, 14, 20});
        row("compression_panel", "choose_folder_button", {10, 115, 93, 29});
        row("compression_panel", "compress_button", {115, 115, 93, 29});
        row("compression_panel", "quit_button", {220, 115, 93, 29});
        // The two dialogs mirror each other as the strip does. The label of the current kind and
        // the button that switches to it from the other dialog share one rectangle, so changing
        // one row usually means changing its partner.
        row("column_dialog", "column_label", {40, 10, 70, 29});
        row("column_dialog", "grid_switch_button", {40, 70, 70, 29});
        row("column_dialog", "count_label", {150, 20, 51, 20});
        row("column_dialog", "count_field", {210, 20, 30, 20});
        row("column_dialog", "column_start_button", {150, 60, 93, 25});
        row("grid_dialog", "column_switch_button", {40, 10, 70, 29});
        row("grid_dialog", "grid_label", {40, 70, 70, 29});
        row("grid_dialog", "rows_label", {160, 20, 51, 20});
        row("grid_dialog", "columns_label", {160, 45, 51, 20});
        row("grid_dialog", "gap_label", {160, 70, 51, 20});
        row("grid_dialog", "rows_unit_label", {260, 20, 41, 20});
        row("grid_dialog", "columns_unit_label", {260, 50, 41, 20});
        row("grid_dialog", "gap_unit_label", {260, 70, 41, 20});
        row("grid_dialog", "rows_field", {220, 20, 30, 20});
        row("grid_dialog", "columns_field", {220, 45, 30, 20});
        row("grid_dialog", "gap_field", {220, 70, 30, 20});
        row("grid_dialog", "grid_start_button", {160, 100, 93, 25});
    }

    void design_geometry()
    {
        QFETCH(QString, where);
        QFETCH(QString, name);
        QFETCH(QRect, design);
        App app;
        // Checked first, because with any other ratio the positions would be scaled and every row
        // would fail without showing why.
        QCOMPARE(app.window.look().ratio, 1.0);  // the default fonts are the design's
        QWidget *widget = nullptr;
        // The ending of the name decides whether a dialog or a panel is opened.
        if (where.endsWith(QLatin1String("_dialog"))) {
            const bool grid = where == QLatin1String("grid_dialog");
            app.window.show_stitch_dialog(grid ? StitchDialogKind::Grid : StitchDialogKind::Column);
            QDialog *dialog = stitch_dialog(app.window);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), grid ? QStringLiteral("矩阵拼接") : QStringLiteral("自定义拼接"));
            widget = dialog->findChild<QWidget *>(name);
            // geometry() is relative to the parent, so the rectangle can be compared with the
            // design only if the widget sits directly in the dialog. The panel branch checks the
            // same.
            QVERIFY2(widget && widget->parentWidget() == dialog, qPrintable(name));
        } else {
            for (int index = 1; index <= 3; ++index)
                if (where == QLatin1String(panel_names[index - 1]))
                    build_panel(app.window, index);
            // Also catches a row whose panel name matches none of panel_names, as the loop above
            // would then build nothing.
            QVERIFY(app.window.centralWidget()->objectName() == where);
            widget = in_panel(app.window, qPrintable(name));
            QVERIFY2(widget && widget->parentWidget() == app.window.centralWidget(), qPrintable(name));
        }
        QCOMPARE(widget->geometry(), design);
        QCOMPARE(app.answers.unexpected, 0);
    }
};

// Supplies main() with a QApplication and runs all the slots. The .moc file is included after it
// because the Q_OBJECT class is defined in a .cpp file and not in a header.
QTEST_MAIN(ShellTest)
#include "test_shell.moc"

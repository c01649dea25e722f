// The window at other screen scales and font sizes: every caption shows whole
// and uncovered, and the window grows with the font. Each setting runs the
// real window in a child process of this test (`--fit-report`), since Qt
// reads the scale and the font dpi only once, when the application starts.
#include "boxes.h"
#include "support_gui.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenuBar>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOption>
#include <QWindow>
#include <QtTest>
#include <cstdio>

namespace {

// Builds the label that problems_in puts in its messages: the class name and the caption in
// quotes. A widget of another kind, such as the menu bar, gets empty quotes.
QString name_of(const QWidget *widget)
{
    QString text;
    if (auto *label = qobject_cast<const QLabel *>(widget))
        text = label->text();
    else if (auto *button = qobject_cast<const QPushButton *>(widget))
        text = button->text();
    else if (auto *combo = qobject_cast<const QComboBox *>(widget))
        text = combo->currentText();
    else if (auto *field = qobject_cast<const QLineEdit *>(widget))
        text = field->text();
    // The two-argument form of arg() fills both places in one pass, so a caption that itself
    // contains "%1" is not expanded again.
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), text);
}

QString rect_text(const QRect &rect)
{
    return QStringLiteral("(%1, %2, %3 x %4)").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Where a widget draws its texts, in its parent's coordinates, and the room
// the style gives them there. Nothing for a widget without a fixed text.
struct TextPlace {
    // The style answers in the widget's own coordinates; text_place moves the rectangle by the
    // widget's position, so that it can be compared with the boxes of its siblings.
    QRect room;
    // Each one has to fit, but problems_in uses only the first to work out where the text is
    // drawn.
    QList<QSize> texts;  // every text the widget can show in that room
    Qt::Alignment alignment = Qt::AlignCenter;
};

// Asks the style for the same rectangle the widget would paint its text in, kind by kind, and
// measures the text with the widget's own font. The style options are filled in by hand because
// the widgets' initStyleOption() is protected.
std::optional<TextPlace> text_place(QWidget *widget)
{
    const QFontMetrics metrics(widget->font());
    const QPoint origin = widget->pos();
    QStyle *style = widget->style();
    TextPlace place;
    if (auto *label = qobject_cast<QLabel *>(widget)) {
        // The search for '<' also catches labels left on automatic format, whose markup would
        // otherwise be measured as plain characters.
        if (label->text().isEmpty() || label->textFormat() == Qt::RichText || label->text().contains(QLatin1Char('<')))
            return std::nullopt;  // the information dialogs' labels are checked whole
        place.room = label->contentsRect().translated(origin);
        // With TextShowMnemonic an '&' marks the shortcut letter and adds no width; line breaks in
        // the text count as further lines.
        place.texts << metrics.size(Qt::TextShowMnemonic, label->text());
        place.alignment = label->alignment();
    } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        // A style may keep a margin for the default-button mark, which narrows the contents;
        // without these two flags the room could come out too large.
        if (button->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (button->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
        place.room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button).translated(origin);
        place.texts << metrics.size(Qt::TextShowMnemonic, button->text());
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = combo->hasFrame();
        option.subControls = QStyle::SC_All;
        // The edit field alone, without the frame and the arrow, is what an entry has to fit in.
        place.room =
            style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).translated(origin);
        for (int i = 0; i < combo->count(); ++i)  // any entry may be the one shown
            place.texts << QSize(metrics.horizontalAdvance(combo->itemText(i)), metrics.height());
        place.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    } else if (auto *field = qobject_cast<QLineEdit *>(widget)) {
        if (field->text().isEmpty())
            return std::nullopt;
        QStyleOptionFrame option;
        option.initFrom(field);
        // The style takes this width off each side of the contents, so a field without a frame
        // must pass 0.
        option.lineWidth = field->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
        QRect room = style->subElementRect(QStyle::SE_LineEditContents, &option, field);
        room = room.marginsRemoved(field->textMargins());
        // The style does not know of this margin: a room of 100 x 20 becomes 96 x 18.
        room.adjust(2, 1, -2, -1);  // the field's own margin around its text
        place.room = room.translated(origin);
        // A field shows one line and treats '&' as an ordinary character, so the plain advance is
        // measured here, not size() with mnemonics.
        place.texts << QSize(metrics.horizontalAdvance(field->text()), metrics.height());
        place.alignment = field->alignment();
    } else {
        // Any other widget has no text to check, yet problems_in still counts its box as something
        // that can cover a neighbour's text.
        return std::nullopt;
    }
    return place;
}

// What is cut or covered among the direct children of container.
QStringList problems_in(QWidget *container, const QString &where)
{
    // Makes three checks: a child's box lies inside the container, its texts fit their room, and
    // no sibling is drawn over the text. It does not descend into the children's own children; a
    // nested container needs its own call.
    QStringList problems;
    // Dialogs are left out since they are windows of their own, with positions that do not refer
    // to the container. isVisibleTo() drops children hidden explicitly, even when the container
    // itself is not on screen.
    QList<QWidget *> children;
    for (QWidget *child : container->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(container) && !child->isWindow())
            children << child;
    // Where each child draws: a label only its text, any other widget its whole box.
    QHash<QWidget *, QRect> drawn_at;
    // This table has to be complete before the next loop, which compares each text with all
    // siblings, including later ones.
    for (QWidget *child : children) {
        // A label that fills its background paints over its whole box, so it counts with its full
        // geometry, as does a label with no measurable text.
        const auto place = qobject_cast<QLabel *>(child) && !child->autoFillBackground() ? text_place(child)
                                                                                          : std::nullopt;
        drawn_at[child] = place ? QStyle::alignedRect(child->layoutDirection(), place->alignment,
                                                      place->texts.first(), place->room)
                                : child->geometry();
    }
    for (QWidget *child : children) {
        const QString name = where + QStringLiteral(": ") + name_of(child);
        // Both rectangles are in the container's coordinates, the container's own starting at 0,
        // 0.
        if (!container->rect().contains(child->geometry()))
            problems << name + QStringLiteral(" at %1 is cut by the edge of %2")
                                   .arg(rect_text(child->geometry()), rect_text(container->rect()));
        // The menu bar keeps this full box for the overlap check below; for widgets with a text it
        // is narrowed to the text.
        QRect drawn = child->geometry();
        if (auto *menu = qobject_cast<QMenuBar *>(child)) {
            if (menu->width() < menu->sizeHint().width() || menu->height() < menu->sizeHint().height())
                problems << name + QStringLiteral(" is smaller than its menus");
        } else if (const auto place = text_place(child)) {
            // For a combo box this reports every entry that is too wide, not just the current one.
            for (const QSize &text : place->texts) {
                if (text.width() > place->room.width() || text.height() > place->room.height())
                    problems << name + QStringLiteral(" needs %1 x %2 for its text, has %3")
                                           .arg(text.width())
                                           .arg(text.height())
                                           .arg(rect_text(place->room));
            }
            // A text of 60 x 16 centred in a room of 100 x 30 at (10, 5) is drawn at (30, 12). A
            // neighbour that starts at x = 95 reaches into the room but not over the text, and is
            // no problem.
            drawn = QStyle::alignedRect(child->layoutDirection(), place->alignment, place->texts.first(), place->room);
        } else {
            continue;
        }
        // Nothing else may be drawn over the text (or over the menu bar).
        for (QWidget *other : children)
            if (other != child && drawn_at[other].intersects(drawn))
                problems << name + QStringLiteral(" drawn at %1 is covered by %2 drawn at %3")
                                       .arg(rect_text(drawn), name_of(other), rect_text(drawn_at[other]));
    }
    return problems;
}

// Gives null when no such button is found, which the callers test before they click.
QPushButton *button_in(QWidget *parent, const char *caption)
{
    return child_with_text<QPushButton>(parent, QString::fromUtf8(caption));
}

// Looks only at visible dialogs, so one that was closed but still exists under the same title is
// passed over. Null if none is open.
QDialog *open_dialog(MainWindow &window, const QString &title)
{
    for (QDialog *dialog : window.findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly))
        if (dialog->isVisible() && dialog->windowTitle() == title)
            return dialog;
    return nullptr;
}

// Visits every panel, both custom stitching dialogs and the four
// information dialogs of a fresh window, as the user would reach them, and
// reports: "ratio R", "window W H DPR", then one "problem ..." line each.
QStringList fit_report()
{
    // Runs in the child process and also directly in default_fonts_keep_drawn_geometry. Failures
    // on the way are collected as problems, so one missing button or dialog does not end the walk.
    App app;
    MainWindow &window = app.window;
    QStringList report;
    // 17 significant digits are enough for a double to survive the trip through text unchanged.
    report << QStringLiteral("ratio %1").arg(window.look().ratio, 0, 'g', 17);
    QApplication::processEvents();
    // Without a native window the ratio is reported as 0, which every_text_fits rejects in its
    // base run.
    const qreal dpr = window.windowHandle() ? window.windowHandle()->devicePixelRatio() : 0.0;
    report << QStringLiteral("window %1 %2 %3").arg(window.width()).arg(window.height()).arg(dpr, 0, 'g', 17);
    QStringList problems;
    // Looks the button up at each call, as the captions to be found depend on the panel shown. The
    // events are processed afterwards so that the new panel or dialog is laid out before it is
    // measured.
    const auto visit = [&](const char *caption) {
        if (QPushButton *cell = button_in(window.centralWidget(), caption))
            cell->click();
        else
            problems << QStringLiteral("no way to %1").arg(QString::fromUtf8(caption));
        QApplication::processEvents();
    };

    // The window starts on this panel, so no visit comes before it.
    problems << problems_in(window.centralWidget(), QStringLiteral("conversion panel"));
    visit("图片拼接");
    problems << problems_in(window.centralWidget(), QStringLiteral("stitching panel"));
    visit("自定义拼接");
    QDialog *column = stitch_dialog(window);
    // The title tells the two stitching dialogs apart; this one is measured before the switch to
    // the matrix mode.
    if (column && column->windowTitle() == QStringLiteral("自定义拼接")) {
        problems << problems_in(column, QStringLiteral("single-column dialog"));
        if (QPushButton *switch_mode = button_in(column, "矩阵拼接"))
            switch_mode->click();
    }
    QApplication::processEvents();
    // Asked for again after the switch, not taken from the earlier pointer. If the first dialog
    // never opened, the switch was not clicked and the title test below fails too, so one message
    // covers both steps.
    QDialog *grid = stitch_dialog(window);
    if (grid && grid->windowTitle() == QStringLiteral("矩阵拼接")) {
        problems << problems_in(grid, QStringLiteral("matrix dialog"));
        grid->close();
    } else {
        problems << QStringLiteral("the custom stitching dialogs did not open");
    }
    visit("图片压缩");
    problems << problems_in(window.centralWidget(), QStringLiteral("compression panel"));

    // The object name of each menu action with the title its dialog must carry.
    const QList<QPair<const char *, QString>> menus = {{"instructions_action", QStringLiteral("使用说明")},
                                                       {"changes_action", QStringLiteral("更新记录")},
                                                       {"feedback_action", QStringLiteral("我要反馈")},
                                                       {"version_action", QStringLiteral("关于")}};
    for (const auto &menu : menus) {
        auto *action = window.findChild<QAction *>(QString::fromLatin1(menu.first));
        if (!action) {
            problems << QStringLiteral("no menu entry %1").arg(menu.second);
            continue;
        }
        // This call has to return with the dialog still open, since the dialog is looked up
        // afterwards; one run with exec() would block the walk here.
        action->trigger();
        QApplication::processEvents();
        QDialog *dialog = open_dialog(window, menu.second);
        QLabel *label = dialog ? dialog->findChild<QLabel *>() : nullptr;
        if (!label) {
            problems << QStringLiteral("information dialog %1 did not open").arg(menu.second);
            continue;
        }
        // Uses the size the label asks for, not the size it got, so a squeezed label is noticed:
        // at (10, 10) with a hint of 300 x 200 the dialog must be at least 310 x 210.
        const QRect text(label->pos(), label->sizeHint());
        if (!dialog->rect().contains(text))
            problems << QStringLiteral("information dialog %1: its text needs %2, the dialog has %3")
                            .arg(menu.second, rect_text(text), rect_text(dialog->rect()));
        dialog->close();
    }
    // parse_report recognises this prefix and cuts off its 8 characters, so the two must change
    // together.
    for (const QString &problem : problems)
        report << QStringLiteral("problem ") + problem;
    return report;
}

// What parse_report reads back from the lines of fit_report. A ratio or dpr still at 0 means that
// its line never came.
struct ChildReport {
    double ratio = 0;
    QSize window;
    double dpr = 0;
    QStringList problems;
    QString output;  // everything, for failure messages
    // Set by run_child alone; a report parsed within this process leaves it false.
    bool finished = false;
};

// Lines it does not recognise are skipped, so other output of the child does no harm and still
// shows in the failure message.
ChildReport parse_report(const QString &output)
{
    ChildReport report;
    report.output = output;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        // "window 340 150 1" gives four words: a size of 340 x 150 and a dpr of 1.
        const QStringList words = line.split(QLatin1Char(' '));
        if (words.size() == 2 && words[0] == QLatin1String("ratio"))
            report.ratio = words[1].toDouble();
        else if (words.size() == 4 && words[0] == QLatin1String("window")) {
            report.window = QSize(words[1].toInt(), words[2].toInt());
            report.dpr = words[3].toDouble();
        } else if (line.startsWith(QLatin1String("problem ")))
            report.problems << line.mid(8);
    }
    return report;
}

// Runs this test as the window alone (`--fit-report`) on platform, with the
// extra variables of environment and none of the scale settings otherwise.
ChildReport run_child(const QString &platform, const QStringList &environment)
{
    QProcess child;
    QProcessEnvironment settings = QProcessEnvironment::systemEnvironment();
    // Settings inherited from the user's session would shift the results. They go before the row's
    // own variables are inserted, which would otherwise be removed as well.
    for (const char *name : {"QT_SCALE_FACTOR", "QT_FONT_DPI", "QT_ENABLE_HIGHDPI_SCALING", "QT_SCREEN_SCALE_FACTORS",
                             "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_SCALE_FACTOR_ROUNDING_POLICY"})
        settings.remove(QString::fromLatin1(name));
    settings.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    // Splits at the first '=' only, so a value may contain further ones: "QT_SCALE_FACTOR=2" sets
    // QT_SCALE_FACTOR to "2".
    for (const QString &pair : environment)
        settings.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    child.setProcessEnvironment(settings);
    // Qt's warnings go straight to the test's own error output and stay out of the report on
    // standard output.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString self = QCoreApplication::applicationFilePath();
    if (platform == QLatin1String("xcb")) {
            // The font dpi is read by the X11 platform only: a private X server at 96 dpi.
        child.start(QStandardPaths::findExecutable(QStringLiteral("xvfb-run")),
                    {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24 -dpi 96"), self,
                     QStringLiteral("--fit-report")});
    } else {
        child.start(self, {QStringLiteral("--fit-report")});
    }
    // Waits up to three minutes. On a timeout the result is false, and the QProcess kills the
    // child when it is destroyed on return.
    const bool ended = child.waitForFinished(180000);
    ChildReport report = parse_report(QString::fromUtf8(child.readAllStandardOutput()));
    // The exit code means something only after a normal exit, so that is tested first. Problems
    // found in the window do not affect it; they arrive as lines of the report.
    report.finished = ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    if (!report.finished)
        report.output.prepend(QStringLiteral("the window did not come up on %1 with %2:\n")
                                  .arg(platform, environment.join(QLatin1Char(' '))));
    return report;
}

}  // namespace

// The font and geometry tests build the window in this process, at whatever platform and scale the
// test was started with; every_text_fits measures only child processes. Qt Test calls a "_data"
// slot first and then runs its test once for each row.
class ScalingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void font_ratio_follows_font_data();
    void font_ratio_follows_font();
    void default_fonts_keep_drawn_geometry();
    void every_text_fits_data();
    void every_text_fits();
};

void ScalingTest::font_ratio_follows_font_data()
{
    QTest::addColumn<int>("pixels");  // pixel size of the font; 0: the window's own font_8
    QTest::newRow("font_8") << 0;
    QTest::newRow("half the height") << 7;
    QTest::newRow("larger") << 20;
    QTest::newRow("much larger") << 40;
}

void ScalingTest::font_ratio_follows_font()
{
    QFETCH(int, pixels);
    App app;
    QFont font = app.window.look().font_8;
    // setPixelSize() accepts only sizes above 0, so the row with 0 keeps the font as the window
    // made it.
    if (pixels > 0)
        font.setPixelSize(pixels);
    const double lines = QFontMetricsF(font).height() / kDesignFontHeight;
    // QFontInfo gives the size of the font really found, which can differ from the one requested.
    const double em = QFontInfo(font).pixelSize() / kDesignFontPixels;
    const double ratio = font_ratio(font);
    // With 0.5 and 0.5 the ratio is 1; with 1.2 and 1.5 it is 1.5. One measure above 1 is enough
    // to make the window grow.
    if (lines <= 1 && em <= 1)
        QCOMPARE(ratio, 1.0);  // never smaller than drawn
    else
        QCOMPARE(ratio, std::max(lines, em));  // whichever grows more
    if (pixels == 0) {
        QCOMPARE(ratio, 1.0);  // the default fonts are the design fonts
        // The window must have arrived at the same ratio when it built its look.
        QCOMPARE(app.window.look().ratio, ratio);
    }
}

void ScalingTest::default_fonts_keep_drawn_geometry()
{
    // At the default the look's scaling is the identity (the design's table
    // is checked in test_shell); here every text also fits.
    App app;
    const Look &look = app.window.look();
    for (int value : {0, 15, 40, 90, 93, 115, 150, 340, 450, 500})
        QCOMPARE(look.scaled(value), value);
    // The position must stay as it is too, not only the size.
    QCOMPARE(look.scaled(QRect(7, 11, 93, 29)), QRect(7, 11, 93, 29));
    const auto progress = new_progress_dialog(&app.window, look, QStringLiteral("正在压缩图片, 请稍后"));
    QCOMPARE(progress->minimumSize(), QSize(250, 100));
    // Goes through the same text form as a child's report, but in this process; `finished`
    // therefore stays false and is not tested.
    const ChildReport report = parse_report(fit_report().join(QLatin1Char('\n')));
    QCOMPARE(report.window, QSize(340, 150));
    QVERIFY2(report.problems.isEmpty(), qPrintable(report.problems.join(QLatin1Char('\n'))));
}

void ScalingTest::every_text_fits_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QStringList>("environment");
    // Relative to the platform's run without settings, not absolute: every_text_fits multiplies it
    // by that run's dpr.
    QTest::addColumn<double>("scale");  // the device pixels of one window pixel
    QTest::addColumn<bool>("font_grows");  // the fonts are taller than drawn, so the window grows

    QTest::newRow("default") << "offscreen" << QStringList{} << 1.0 << false;
    QTest::newRow("screen at 200 %") << "offscreen" << QStringList{"QT_SCALE_FACTOR=2"} << 2.0 << false;
    QTest::newRow("X11 screen at 200 %") << "xcb" << QStringList{"QT_SCALE_FACTOR=2"} << 2.0 << false;
    QTest::newRow("X11 screen at 150 %") << "xcb" << QStringList{"QT_SCALE_FACTOR=1.5"} << 1.5 << false;
    // 144 / 96 = 1.5 and, in the next row, 120 / 96 = 1.25: with Qt's scaling on, the higher dpi
    // becomes device pixels and the fonts keep their size in window pixels.
    QTest::newRow("font dpi 144, Qt scaling") << "xcb" << QStringList{"QT_FONT_DPI=144"} << 1.5 << false;
    QTest::newRow("font dpi 120, Qt scaling") << "xcb" << QStringList{"QT_FONT_DPI=120"} << 1.25 << false;
    // With Qt's scaling off, the device pixel ratio stays put and the same dpi makes the fonts
    // taller in window pixels, so the window has to grow instead.
    QTest::newRow("font dpi 144, no Qt scaling")
        << "xcb" << QStringList{"QT_FONT_DPI=144", "QT_ENABLE_HIGHDPI_SCALING=0"} << 1.0 << true;
    QTest::newRow("font dpi 120, no Qt scaling")
        << "xcb" << QStringList{"QT_FONT_DPI=120", "QT_ENABLE_HIGHDPI_SCALING=0"} << 1.0 << true;
}

void ScalingTest::every_text_fits()
{
    QFETCH(QString, platform);
    QFETCH(QStringList, environment);
    QFETCH(double, scale);
    QFETCH(bool, font_grows);
    // Skips only the row at hand; the offscreen rows need no X server.
    if (platform == QLatin1String("xcb") && QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
        QSKIP("xvfb-run is not installed");

    // The same platform without any setting: a screen of its own may not be
    // at exactly 96 dpi (the offscreen one claims 100), which Qt scales for too.
    static QMap<QString, ChildReport> plain;
    // The function is entered anew for each row, so the map is static: the eight rows need one
    // plain run for each of the two platforms. A failed plain run is kept as well and fails the
    // platform's later rows without another attempt.
    if (!plain.contains(platform))
        plain[platform] = run_child(platform, {});
    const ChildReport base = plain[platform];
    // The default row has no variables, so it is the plain run itself and starts no second child.
    const ChildReport report = environment.isEmpty() ? base : run_child(platform, environment);
    // Checked before the values are compared, so that a child that failed shows its whole output
    // instead of a puzzling mismatch.
    QVERIFY2(report.finished && report.ratio > 0, qPrintable(report.output));
    QVERIFY2(base.finished && base.dpr > 0, qPrintable(base.output));

    QVERIFY2(report.problems.isEmpty(), qPrintable(report.problems.join(QLatin1Char('\n'))));
    // On a screen of 100 dpi the plain run has about 1.04, so a scale of 2 must give about 2.08.
    QCOMPARE(report.dpr, scale * base.dpr);
    if (font_grows) {
        QVERIFY2(report.ratio > 1.0, qPrintable(report.output));
        // Each side is rounded on its own: a ratio of 1.5 gives 510 x 225, and 1.25 gives 425 x
        // 188.
        QCOMPARE(report.window, QSize(qRound(340 * report.ratio), qRound(150 * report.ratio)));
    } else {
        QCOMPARE(report.ratio, 1.0);
        QCOMPARE(report.window, QSize(340, 150));
        // On a 96 dpi screen at 200 % the 340 x 150 window has 680 x 300 device pixels.
        QCOMPARE(QSizeF(report.window) * report.dpr, QSizeF(340, 150) * scale * base.dpr);
    }
}

// Written out in place of QTEST_MAIN because the same program plays two parts: the test, and the
// window that run_child starts.
int main(int argc, char **argv)
{
    // Handled before Qt Test sees the arguments, as it would reject an option it does not know.
    if (argc == 2 && qstrcmp(argv[1], "--fit-report") == 0) {
        enable_high_dpi();  // as the program starts
        QApplication app(argc, argv);
        const QByteArray report = fit_report().join(QLatin1Char('\n')).toUtf8() + '\n';
        // Written as UTF-8 bytes, which run_child decodes as such whatever the locale.
        std::fwrite(report.constData(), 1, size_t(report.size()), stdout);
        // 0 even when problems were found: run_child takes any other code to mean that the window
        // did not come up.
        return 0;
    }
    QApplication app(argc, argv);
    ScalingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_scaling.moc"

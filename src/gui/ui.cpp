/*
 * Builds the main window, its three panels, the stitching dialogs, the progress window and the
 * information boxes, all from rectangles in design pixels that are enlarged to fit the system
 * font. The constructor sets the fonts and the ratio first, then the menu bar, and then shows the
 * first panel. Every switch builds a new panel, stores its widgets in members and hands it to
 * install_panel, which carries the menu bar over. Drops on the panels are filtered by the window
 * and leave it as the path_dropped signal.
 */
#include "ui.h"

#include "drops.h"
#include "native_path.h"
#include "output_names.h"
#include "paths.h"
#include "settings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#ifndef LUMAREL_FEEDBACK_GROUP
// A build may define its own value. It has to be a quoted literal, since feedback_dialog passes it
// to QStringLiteral.
#define LUMAREL_FEEDBACK_GROUP "1049622453"
#endif

QIcon tool_icon()
{
    // Loaded at each use, as the user may replace it; only from a regular
    // file, since reading a pipe of that name would hang the window.
    const QString path = QStringLiteral("tools.png");
    // The name is relative to the working directory. Without a regular file there, the result is a
    // null icon.
    return QFileInfo(path).isFile() ? QIcon(path) : QIcon();
}

// Tells how much larger the font is than the one the design was drawn for, by line height and by
// pixel size, and takes the larger. Measures of 1.2 and 1.5 give 1.5; 0.9 and 0.8 give 1.0, so the
// design never shrinks.
double font_ratio(const QFont &font)
{
    const double lines = QFontMetricsF(font).height() / kDesignFontHeight;
    const double em = QFontInfo(font).pixelSize() / kDesignFontPixels;
    return std::max({1.0, lines, em});
}

// Rounds to the nearest pixel: at a ratio of 1.25, 340 becomes 425 and 150 becomes 188.
int UI::scaled(int pixels) const
{
    return qRound(pixels * ratio);
}

QRect UI::scaled(const QRect &rect) const
{
    // Edges rather than sizes, so that widgets that touch still touch.
    const int left = scaled(rect.x());
    // At a ratio of 1.38, a cell from 90 to 170 gets the edges 124 and 235, and the next cell
    // starts at 235 too. Scaling its width of 80 by itself would give 110 and leave a gap of one
    // pixel.
    const int top = scaled(rect.y());
    return QRect(left, top, scaled(rect.x() + rect.width()) - left, scaled(rect.y() + rect.height()) - top);
}

UI::UI()
{
    // The fonts come first: every fixed size below follows them.
    font_8 = QApplication::font();
    font_8.setPointSize(8);
    font_9 = QApplication::font();
    font_9.setPointSize(9);
    // scaled() multiplies by this, so it has to be set before the first size is worked out.
    ratio = font_ratio(font_8);

    const QSize size(scaled(340), scaled(150));
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QPoint centre = screen->availableGeometry().center();
        // With the screen's centre at (960, 540) and a ratio of 1, the corner goes to (790, 465).
        move(centre.x() - size.width() / 2, centre.y() - size.height() / 2);
    }
    resize(size);
    // Minimum and maximum are equal, so the window cannot be resized.
    setMinimumSize(size);
    setMaximumSize(size);
    setWindowTitle(QStringLiteral("Lumarel"));
    setWindowIcon(tool_icon());

    // The menu bar has no parent of its own; it moves into each new panel.
    menubar = new QMenuBar(nullptr);
    menubar->setFont(font_8);
    QMenu *menu = menubar->addMenu(QStringLiteral("&菜单"));
    menu_about = menubar->addMenu(QStringLiteral("&关于"));
    menu->setFont(font_8);
    menu_about->setFont(font_8);
    // This action is kept out of the loop below because it goes into the other menu.
    action4 = new QAction(QStringLiteral("版本号"), this);
    action4->setFont(font_8);
    menu_about->addAction(action4);
    connect(action4, &QAction::triggered, this, &UI::about_dialog);
    action1 = new QAction(QStringLiteral("使用说明"), this);
    action2 = new QAction(QStringLiteral("更新记录"), this);
    action3 = new QAction(QStringLiteral("我要反馈"), this);
    // The order of this list is the order of the entries in the menu.
    for (QAction *action : {action1, action2, action3}) {
        action->setFont(font_8);
        menu->addAction(action);
    }
    connect(action1, &QAction::triggered, this, &UI::notice_dialog);
    connect(action2, &QAction::triggered, this, &UI::update_dialog);
    connect(action3, &QAction::triggered, this, &UI::feedback_dialog);

    // Comes last, as the first panel needs the fonts, the ratio and the menu bar.
    init_ui();
}

// Once placed, the menu bar belongs to a panel and is deleted with it.
UI::~UI()
{
    // Not yet placed in a panel only if no panel was ever built.
    if (!menubar->parent())
        delete menubar;
}

void UI::init_ui()
{
    // The panel is in place before the window appears, so the window never shows empty.
    show_frame1();
    show();
}

std::optional<QString> UI::read_data_dict(const QString &key, const QString &path)
{
    return settings_read(key, path);
}

void UI::write_data_dict(const QString &key, const QString &value, const QString &path)
{
    settings_write(key, value, path);
}

int UI::warning_box(const QString &title, const QString &text, ButtonSet set)
{
    // Default and escape buttons are set explicitly so that Enter and Escape
    // answer the same on every platform's button order.
    // A name that is not UTF-8 shows its bytes as "\xB1", not as stand-in marks.
    QMessageBox box(QMessageBox::Warning, title, readable_text(text), QMessageBox::Yes | QMessageBox::No, this);
    // With ConversionSet a stray Enter answers No; with any other set it answers Yes.
    box.setDefaultButton(set == ConversionSet ? QMessageBox::No : QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    // Blocks until answered and returns the pressed button as a QMessageBox value, to be compared
    // with Yes or No.
    return box.exec();
}

// Returns the typed password, or nothing when the prompt is cancelled. `again` selects the wording
// for a wrong password.
std::optional<QString> UI::ask_password(const QString &file, bool again)
{
    QDialog prompt(this);
    prompt.setObjectName(QStringLiteral("password_prompt"));
    prompt.setWindowTitle(QStringLiteral("输入密码"));
    // The layout is given to the prompt, which lives on the stack, so it and the widgets are freed
    // on return.
    auto *layout = new QVBoxLayout(&prompt);
    auto *label = new QLabel(&prompt);
    label->setObjectName(QStringLiteral("password_text"));
    label->setWordWrap(true);
    label->setFont(font_9);
    const QString name = readable_text(file_name(file));
    label->setText(again ? QStringLiteral("密码不对，请重新输入“%1”的密码：").arg(name)
                         : QStringLiteral("PDF文件“%1”设有密码，请输入密码：").arg(name));
    auto *field = new QLineEdit(&prompt);
    field->setObjectName(QStringLiteral("password_field"));
    // The characters are masked on screen; text() still returns what was typed.
    field->setEchoMode(QLineEdit::Password);
    field->setFont(font_9);
    auto *buttons = new QDialogButtonBox(&prompt);
    // The default button, so Enter in the field confirms.
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &prompt, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &prompt, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addWidget(buttons);
    prompt.setMinimumWidth(scaled(300));
    // Escape and closing the prompt count as cancelling. An accepted empty field returns an empty
    // string instead, so the two cases stay distinct.
    if (prompt.exec() != QDialog::Accepted)
        return std::nullopt;
    return field->text();
}

// Places one widget on a panel or dialog. x, y, w and h are design pixels, scaled here, so callers
// must not scale them beforehand. The parent owns the widget.
template <class W>
W *UI::add(QWidget *parent, const QString &text, const QFont &font, int x, int y, int w, int h)
{
    auto *widget = new W(parent);
    // QComboBox has no setText(), so the call is left out at compile time and the text passed for
    // a combo box is unused.
    if constexpr (!std::is_same_v<W, QComboBox>)
        widget->setText(text);
    widget->setFont(font);
    widget->setGeometry(scaled(QRect(x, y, w, h)));
    return widget;
}

QWidget *UI::new_panel()
{
    return new QWidget(this);
}

// Cells stand at x = 90, 170 and 250. The one at index current is a plain label, so the panel on
// show cannot be asked for again; each other cell is a button that opens its panel.
void UI::add_navigation(QWidget *panel, int current)
{
    static const char *const captions[] = {"格式转换", "图片拼接", "图片压缩"};
    for (int i = 0; i < 3; ++i) {
        const QString caption = QString::fromUtf8(captions[i]);
        const int x = 90 + 80 * i;
        if (i == current) {
            add<QLabel>(panel, caption, font_8, x, 0, 80, 24)->setAlignment(Qt::AlignCenter);
            continue;
        }
        auto *button = add<QPushButton>(panel, caption, font_8, x, 0, 80, 24);
        // The index must match the order of captions: 0 opens frame 1, 1 opens frame 2 and 2 opens
        // frame 3.
        if (i == 0)
            connect(button, &QPushButton::clicked, this, &UI::show_frame1);
        else if (i == 1)
            connect(button, &QPushButton::clicked, this, &UI::show_frame2);
        else
            connect(button, &QPushButton::clicked, this, &UI::show_frame3);
    }
}

// The last step of each show_frame method, when the panel has all its widgets.
void UI::install_panel(QWidget *panel)
{
    // The menu bar must leave the old panel before the toolkit deletes it.
    menubar->setParent(panel);
    // Changing the parent hides a widget, so the bar is shown again. No layout holds it, so it is
    // sized by its own hint and raised above the panel's other widgets.
    menubar->move(0, 0);
    menubar->resize(menubar->sizeHint());
    menubar->show();
    menubar->raise();
    // The main window takes ownership of the panel and disposes of the one before it.
    setCentralWidget(panel);
    panel->show();
}

// The window itself is the filter for both widgets, so drops from every panel arrive in one
// eventFilter.
void UI::accept_drops(QWidget *panel, QLineEdit *field)
{
    panel->setAcceptDrops(true);
    panel->installEventFilter(this);
    field->installEventFilter(this);  // else the field would take a dropped path as typed text
}

// True means the event is dealt with here, false lets the widget go on with it. Events other than
// the three drag types pass to the base class.
bool UI::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QMainWindow::eventFilter(watched, event);
    // Drag-enter and drag-move events are also QDropEvents, so one cast serves the three types.
    auto *drop = static_cast<QDropEvent *>(event);
    const QMimeData *mime = drop->mimeData();
    auto *target = static_cast<QWidget *>(watched);
    const bool on_field = target == line_edit1_1 || target == line_edit2_1 || target == line_edit3_1;
    if (on_field && (!mime || !mime->hasUrls()))
        return false;  // dragged text stays the field's own editing
    // A drop on a path field counts as a drop on its panel; the fields are direct children of
    // their panels.
    QWidget *panel = on_field ? target->parentWidget() : target;
    // The first panel takes a PDF file and the others take a folder.
    const auto path = dropped_path(mime, panel == frame1 ? DropKind::PdfFile : DropKind::Folder);
    // Never a move: only the path is taken, and a move tells the source to delete its file.
    const Qt::DropActions offered = drop->possibleActions();
    // Copy is preferred, then link. A source that offers copy and move gets copy, and one that
    // offers only move is refused.
    const Qt::DropAction action = offered & Qt::CopyAction   ? Qt::CopyAction
                                  : offered & Qt::LinkAction ? Qt::LinkAction
                                                             : Qt::IgnoreAction;
    if (!path || action == Qt::IgnoreAction) {
        drop->ignore();  // the cursor shows the refusal
        return true;
    }
    drop->setDropAction(action);
    drop->accept();
    // Only the drop itself passes on the path; enter and move events just settle the cursor. The
    // panel goes with it so the receiver knows which field is meant.
    if (type == QEvent::Drop)
        Q_EMIT path_dropped(panel, *path);
    return true;
}

void UI::show_frame1()
{
    QWidget *panel = new_panel();
    add_navigation(panel, 0);
    add<QLabel>(panel, QStringLiteral("pdf路径"), font_8, 15, 40, 69, 20)->setAlignment(Qt::AlignCenter);
    // With nothing saved, the field starts empty.
    const QString saved_pdf = read_data_dict(QStringLiteral("pdf_path")).value_or(QString());
    line_edit1_1 = add<QLineEdit>(panel, readable_text(saved_pdf), font_8, 90, 40, 220, 26);
    push_button1_1 = add<QPushButton>(panel, QStringLiteral("选择文件"), font_9, 10, 95, 93, 29);
    push_button1_2 = add<QPushButton>(panel, QStringLiteral("pdf转png"), font_9, 115, 95, 93, 29);
    push_button1_3 = add<QPushButton>(panel, QStringLiteral("退出软件"), font_9, 220, 95, 93, 29);
    accept_drops(panel, line_edit1_1);
    // eventFilter compares against this pointer to decide that the panel wants a PDF, so it is set
    // before the panel goes on show.
    frame1 = panel;
    install_panel(panel);
}

void UI::show_frame2()
{
    QWidget *panel = new_panel();
    add_navigation(panel, 1);
    add<QLabel>(panel, QStringLiteral("文件夹路径"), font_8, 15, 40, 80, 20);
    line_edit2_1 = add<QLineEdit>(panel, QString(), font_8, 90, 40, 220, 26);
    // The default folder is the page-image folder beside the last saved PDF. The field shows its
    // readable form, while pdf_dir1 keeps the path itself.
    if (const auto saved = read_data_dict(QStringLiteral("pdf_path"))) {
        pdf_dir1 = sibling_output_folder(*saved, kPageImageFolder);
        line_edit2_1->setText(readable_text(*pdf_dir1));
    }
    push_button2_1 = add<QPushButton>(panel, QStringLiteral("自定义路径"), font_9, 10, 95, 93, 29);
    push_button2_2 = add<QPushButton>(panel, QStringLiteral("一键长图"), font_9, 115, 95, 93, 29);
    push_button2_3 = add<QPushButton>(panel, QStringLiteral("自定义拼接"), font_9, 220, 95, 93, 29);
    connect(push_button2_3, &QPushButton::clicked, this, &UI::show_dialog);
    accept_drops(panel, line_edit2_1);
    // Set before install_panel puts the panel on show, as in the other two methods.
    frame2 = panel;
    install_panel(panel);
}

void UI::show_frame3()
{
    QWidget *panel = new_panel();
    add_navigation(panel, 2);
    add<QLabel>(panel, QStringLiteral("文件夹路径"), font_8, 15, 40, 80, 20);
    line_edit3_1 = add<QLineEdit>(panel, QString(), font_8, 90, 40, 220, 26);
    add<QLabel>(panel, QStringLiteral("宽度"), font_8, 10, 80, 35, 20);
    combo_box3_1 = add<QComboBox>(panel, QString(), font_8, 45, 80, 60, 25);
    // The first item added becomes the current one, so the order of both lists also sets what is
    // preselected.
    combo_box3_1->addItems({QStringLiteral("普通"), QStringLiteral("720p"), QStringLiteral("1080p")});
    combo_box3_2 = add<QComboBox>(panel, QString(), font_8, 155, 80, 50, 25);
    combo_box3_2->addItems({QStringLiteral("jpg"), QStringLiteral("png")});
    add<QLabel>(panel, QStringLiteral("格式"), font_8, 120, 80, 40, 20);
    add<QLabel>(panel, QStringLiteral("压缩比"), font_8, 220, 80, 51, 20);
    line_edit3_2 = add<QLineEdit>(panel, QString(), font_8, 265, 80, 25, 25);
    add<QLabel>(panel, QStringLiteral("%"), font_8, 295, 80, 14, 20);
    push_button3_1 = add<QPushButton>(panel, QStringLiteral("自定义路径"), font_9, 10, 115, 93, 29);
    push_button3_2 = add<QPushButton>(panel, QStringLiteral("一键压缩"), font_9, 115, 115, 93, 29);
    push_button3_3 = add<QPushButton>(panel, QStringLiteral("我要退出"), font_9, 220, 115, 93, 29);
    if (const auto saved = read_data_dict(QStringLiteral("pdf_path"))) {
        // Starts from the output folder of column stitching, unlike the stitching panel, which
        // starts from the page images.
        pdf_dir2 = sibling_output_folder(*saved, kColumnFolder);
        line_edit3_1->setText(readable_text(*pdf_dir2));
    }
    accept_drops(panel, line_edit3_1);
    frame3 = panel;
    install_panel(panel);
}

void UI::show_dialog()
{
    // Custom stitching opens on the single-column dialog; its switch leads to the matrix one.
    show_dialog1();
}

QDialog *UI::new_stitch_dialog(const QString &title)
{
    // At most one custom stitching dialog: the previous ones go away.
    for (QDialog *old : {dialog1.data(), dialog2.data()}) {
        if (old) {
            // A switch button in the old dialog may be what led here, so the dialog is closed now
            // and deleted only once its click has been handled.
            old->close();
            old->deleteLater();
        }
    }
    auto *dialog = new QDialog(this);
    const QSize size(scaled(340), scaled(150));
    // The same fixed design size as the main window, 340 by 150.
    dialog->resize(size);
    dialog->setMinimumSize(size);
    dialog->setMaximumSize(size);
    dialog->setWindowIcon(tool_icon());
    dialog->setWindowTitle(title);
    dialog->setFont(font_8);
    return dialog;
}

// The two mode captions keep their places in both dialogs. Here the upper one is a label for the
// current mode and the lower one a button to the other dialog; show_dialog2 has them the other way
// round.
void UI::show_dialog1()
{
    QDialog *dialog = new_stitch_dialog(QStringLiteral("自定义拼接"));
    add<QLabel>(dialog, QStringLiteral("单列拼接"), font_8, 40, 10, 70, 29)->setAlignment(Qt::AlignCenter);
    auto *mode_switch = add<QPushButton>(dialog, QStringLiteral("矩阵拼接"), font_8, 40, 70, 70, 29);
    mode_switch->setAutoDefault(false);  // Enter in the field starts this dialog's job
    connect(mode_switch, &QPushButton::clicked, this, &UI::show_dialog2);
    add<QLabel>(dialog, QStringLiteral("拼接数量"), font_8, 150, 20, 51, 20);
    dialog_line_edit1 = add<QLineEdit>(dialog, QString(), font_8, 210, 20, 30, 20);
    dialog_push_button1 = add<QPushButton>(dialog, QStringLiteral("开始单列拼接"), font_8, 150, 60, 93, 25);
    // Together with setAutoDefault(false) on the switch, this makes Enter press the start button.
    dialog_push_button1->setDefault(true);
    dialog1 = dialog;
}

// Rows, columns and gap each have a caption, a field and a unit. Only the mode switch is connected
// here.
void UI::show_dialog2()
{
    QDialog *dialog = new_stitch_dialog(QStringLiteral("矩阵拼接"));
    auto *mode_switch = add<QPushButton>(dialog, QStringLiteral("单列拼接"), font_8, 40, 10, 70, 29);
    mode_switch->setAutoDefault(false);  // Enter in a field starts this dialog's job
    connect(mode_switch, &QPushButton::clicked, this, &UI::show_dialog1);
    add<QLabel>(dialog, QStringLiteral("矩阵拼接"), font_8, 40, 70, 70, 29)->setAlignment(Qt::AlignCenter);
    add<QLabel>(dialog, QStringLiteral("拼接行数"), font_8, 160, 20, 51, 20);
    add<QLabel>(dialog, QStringLiteral("拼接列数"), font_8, 160, 45, 51, 20);
    add<QLabel>(dialog, QStringLiteral("拼接间隙"), font_8, 160, 70, 51, 20);
    add<QLabel>(dialog, QStringLiteral("行"), font_8, 260, 20, 41, 20);
    add<QLabel>(dialog, QStringLiteral("列"), font_8, 260, 50, 41, 20);
    add<QLabel>(dialog, QStringLiteral("px"), font_8, 260, 70, 41, 20);
    // The fields are numbered on from the column dialog: 2 takes the rows, 3 the columns and 4 the
    // gap in pixels.
    dialog_line_edit2 = add<QLineEdit>(dialog, QString(), font_8, 220, 20, 30, 20);
    dialog_line_edit3 = add<QLineEdit>(dialog, QString(), font_8, 220, 45, 30, 20);
    dialog_line_edit4 = add<QLineEdit>(dialog, QString(), font_8, 220, 70, 30, 20);
    dialog_push_button2 = add<QPushButton>(dialog, QStringLiteral("开始矩阵拼接"), font_8, 160, 100, 93, 25);
    dialog_push_button2->setDefault(true);
    dialog2 = dialog;
}

// With no parent to delete it, the dialog belongs to the returned shared_ptr and goes with its
// last holder.
std::shared_ptr<QProgressDialog> UI::new_progress_dialog(const QString &text)
{
    // No widget parent: a window of its own, which must not keep the program
    // alive once the main window closes.
    auto dialog = std::make_shared<QProgressDialog>();
    auto *label = new QLabel(text);
    // The size is in pixels and does not follow the font by itself, so it is scaled: 12 becomes 18
    // at a ratio of 1.5.
    label->setStyleSheet(QStringLiteral("font-size:%1px; font-weight:normal").arg(scaled(12)));
    // The dialog lays its own label out above the bar, at any font size.
    dialog->setLabel(label);
    const QSize size(scaled(250), scaled(100));
    dialog->resize(size);
    dialog->setWindowIcon(tool_icon());
    dialog->setMinimumSize(size);
    dialog->setWindowTitle(QStringLiteral("进度条"));
    // Progress is counted in percent.
    dialog->setRange(0, 100);
    dialog->setAttribute(Qt::WA_QuitOnClose, false);
    // With the main window centred at (960, 540) and a ratio of 1, the corner of the 250 by 100
    // dialog goes to (835, 490).
    dialog->move(geometry().center() - QPoint(size.width() / 2, size.height() / 2));
    // Kept above the main window by the window manager, not always on top.
    dialog->winId();
    // winId() has made the native window; without that call windowHandle() would still be null at
    // this point.
    if (QWindow *own = dialog->windowHandle())
        own->setTransientParent(windowHandle());
    return dialog;
}

// ---------------------------------------------------------------- information dialogs

void UI::info_dialog(const QString &title, int width, int height, const QString &text)
{
    // Shown without blocking, so the main window stays usable beside it.
    auto *dialog = new QDialog(this);
    dialog->resize(scaled(width), scaled(height));
    // Also enlarges a dialog that was asked to be smaller: at a ratio of 1, 500 by 50 becomes 500
    // by 150.
    dialog->setMinimumSize(scaled(340), scaled(150));
    dialog->setWindowTitle(title);
    // QLabel recognises the markup and shows the text as rich text, where a newline counts as a
    // blank. Visible line breaks therefore come from the break tags in the text.
    auto *label = new QLabel(text, dialog);
    label->setFont(font_9);
    dialog->show();
}

// Joins the items with newlines and appends tail with no separator: "a" and "b" with the tail "c"
// give "a", a newline, then "bc".
static QString lines(std::initializer_list<const char *> items, const char *tail)
{
    QStringList joined;
    for (const char *item : items)
        joined << QString::fromUtf8(item);
    return joined.join(QLatin1Char('\n')) + QString::fromUtf8(tail);
}

static const char *const kEightBlanks = "\n        ";

void UI::notice_dialog()
{
    // Width and height are design pixels, which info_dialog scales. A new item needs its own break
    // tag to start a new line on screen.
    info_dialog(QStringLiteral("使用说明"), 500, 450,
                lines({"<b>使用说明</b>：",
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
                       "  即压缩成jpg格式时，图片的质量百分比。"},
                      kEightBlanks));
}

void UI::update_dialog()
{
    // The same size and tail as the instructions, so both long texts open alike.
    info_dialog(QStringLiteral("更新记录"), 500, 450,
                lines({"<b>V1.1版更新记录：</b><br>",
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
                       "1.界面改用Qt5重新制作<br>",
                       "2.增加了进度条，减少等待时间<br>",
                       "3.选择pdf文件时，默认上次的路径<br>",
                       "4.增加了二次确认操作<br>",
                       "5.使用多线程，提高了软件速度<br>",
                       "6.美化了GUI，变得好看了<br>"},
                      kEightBlanks));
}

void UI::feedback_dialog()
{
    // The height of 50 is below the minimum in info_dialog, so the dialog opens at the minimum
    // height.
    info_dialog(QStringLiteral("我要反馈"), 500, 50,
                QStringLiteral("qq群：<b>") + QStringLiteral(LUMAREL_FEEDBACK_GROUP) + QStringLiteral("</b><br>") +
                    QString::fromUtf8(kEightBlanks));
}

void UI::about_dialog()
{
    // The tail is empty because the last item already holds the closing blanks.
    info_dialog(QStringLiteral("关于"), 500, 50,
                lines({"        版本号：<b>V1.1</b><br>", "        编译日期：2020年6月3日<br>", "                "},
                      ""));
}

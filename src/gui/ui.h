#pragma once
// The view: builds the window, the three panels, the custom stitching dialogs
// and the information dialogs, and holds what every panel shares: the
// warning box, the settings store operations and the drop filter.
#include <QFont>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressDialog;
class QPushButton;
class QRect;

// The fixed geometry was drawn for font_8 at 96 dpi with the default fonts:
// lines this many pixels high, an em of this many pixels.
constexpr double kDesignFontHeight = 14.0;
constexpr double kDesignFontPixels = 11.0;

// How much the fixed geometry grows for font: its line height over the
// design height, or its em over the design em when that grows more (small
// sizes round their heights up, so texts widen faster than lines grow);
// never below 1, as a smaller font fits the drawn size as it is.
double font_ratio(const QFont &font);

// The window icon, from tools.png in the working folder when that is a regular file.
QIcon tool_icon();

class UI : public QMainWindow {
    Q_OBJECT
public:
    UI();
    ~UI() override;

    // The settings store; interface thread only.
    static std::optional<QString> read_data_dict(const QString &key,
                                                 const QString &path = QStringLiteral("./data.json"));
    static void write_data_dict(const QString &key, const QString &value,
                                const QString &path = QStringLiteral("./data.json"));

    // The program's one way of telling the user something or asking.
    // The conversion set answers No to Enter; the common set answers Yes.
    enum ButtonSet { ConversionSet, CommonSet };
    int warning_box(const QString &title, const QString &text, ButtonSet set = CommonSet);

    // Asks for the password of the locked PDF file, the characters hidden;
    // `again` says that the last one was wrong. Nothing when cancelled.
    std::optional<QString> ask_password(const QString &file, bool again);

    // A new progress dialog showing a job's text: a window of its own, kept
    // above this one, not shown yet.
    std::shared_ptr<QProgressDialog> new_progress_dialog(const QString &text);

    QFont font_8;
    QFont font_9;
    double ratio = 1.0;  // font_ratio(font_8), applied to every fixed size
    int scaled(int pixels) const;
    QRect scaled(const QRect &rect) const;
    QMenuBar *menubar = nullptr;
    QMenu *menu_about = nullptr;
    QAction *action1 = nullptr;
    QAction *action2 = nullptr;
    QAction *action3 = nullptr;
    QAction *action4 = nullptr;

    QPointer<QWidget> frame1, frame2, frame3;
    QPointer<QLineEdit> line_edit1_1;
    QPointer<QPushButton> push_button1_1, push_button1_2, push_button1_3;
    QPointer<QLineEdit> line_edit2_1;
    QPointer<QPushButton> push_button2_1, push_button2_2, push_button2_3;
    QPointer<QLineEdit> line_edit3_1, line_edit3_2;
    QPointer<QComboBox> combo_box3_1, combo_box3_2;
    QPointer<QPushButton> push_button3_1, push_button3_2, push_button3_3;
    QPointer<QDialog> dialog1, dialog2;
    QPointer<QLineEdit> dialog_line_edit1, dialog_line_edit2, dialog_line_edit3, dialog_line_edit4;
    QPointer<QPushButton> dialog_push_button1, dialog_push_button2;

    std::optional<QString> pdf_path;
    std::optional<QString> pdf_dir1;
    std::optional<QString> pdf_dir2;

Q_SIGNALS:
    // One local entry of the panel's kind was dropped onto the panel or its
    // path field: a PDF file on the conversion panel, a folder on the others.
    void path_dropped(QWidget *panel, const QString &path);

public Q_SLOTS:
    virtual void show_frame1();
    virtual void show_frame2();
    virtual void show_frame3();
    void show_dialog();
    virtual void show_dialog1();
    virtual void show_dialog2();

    void notice_dialog();
    void update_dialog();
    void feedback_dialog();
    void about_dialog();

protected:
    void init_ui();
    // Refuses, at drag-enter already, every drop a panel does not take.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *new_panel();
    void add_navigation(QWidget *panel, int current);
    void install_panel(QWidget *panel);
    void accept_drops(QWidget *panel, QLineEdit *field);
    QDialog *new_stitch_dialog(const QString &title);
    void info_dialog(const QString &title, int width, int height, const QString &text);
    template <class W>
    W *add(QWidget *parent, const QString &text, const QFont &font, int x, int y, int w, int h);
};

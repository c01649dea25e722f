#pragma once
// The view: builds the window, the three panels, the custom stitching dialogs
// and the information dialogs. It builds widgets and nothing else.
#include <QFont>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <optional>

class QAction;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;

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

    QFont font_8;
    QFont font_9;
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

private:
    QWidget *new_panel();
    void add_navigation(QWidget *panel, int current);
    void install_panel(QWidget *panel);
    QDialog *new_stitch_dialog(const QString &title);
    void info_dialog(const QString &title, int width, int height, const QString &text);
    template <class W>
    W *add(QWidget *parent, const QString &text, const QFont &font, int x, int y, int w, int h);
};

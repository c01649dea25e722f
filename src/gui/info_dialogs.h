#pragma once
// The four read-only dialogs of the menus: how the tool is used, what
// changed, where to send feedback, which version runs.
class QWidget;
struct Look;

enum class InfoDialog { Instructions, Changes, Feedback, Version };

// A fresh dialog over window, shown without blocking it.
void show_info_dialog(QWidget *window, const Look &look, InfoDialog which);

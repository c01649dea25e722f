#pragma once
// The program's start: its working files, Qt's screen scaling, the window.

// Makes data.json and tools.png in the working directory when missing.
void make_working_files();

// Qt's scaling for high-density screens, at any factor; before the application is made.
void enable_high_dpi();

// Qt's own texts (Yes and No, the file chooser) in Chinese, as the rest of
// the window; after the application is made. Without Qt's translations
// installed they stay English.
void use_qt_chinese();

// Start-up: working files, application, window, event loop.
int lumarel_main(int argc, char **argv);

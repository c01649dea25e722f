#pragma once
// The program's start: its working files, Qt's screen scaling, the window.

// Makes data.json and tools.png in the working directory when missing.
void make_working_files();

// Qt's scaling for high-density screens, at any factor; before the application is made.
void enable_high_dpi();

// Start-up: working files, application, window, event loop.
int lumarel_main(int argc, char **argv);

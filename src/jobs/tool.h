#pragma once
// The workers. They read and write files only and never touch a widget;
// everything they need is handed over as plain values at construction.
#include "compress.h"
#include "pdf_pages.h"
#include "stitch.h"
#include "worker.h"

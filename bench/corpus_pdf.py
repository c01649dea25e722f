# Writes the benchmark corpus' vector PDFs: book, slides, sheet, and a scan
# PDF from JPEG files. Used by make_corpus.sh:
#   python3 corpus_pdf.py book|slides|sheet OUT.pdf WIDTHS.txt
#   python3 corpus_pdf.py scan OUT.pdf PAGE.jpg...
# Our own small writer (base-14 fonts, no embedding) rather than `mutool
# create`, so the Symbol font keeps its built-in encoding and the JPEGs go
# in untouched as DCTDecode. Fixed seeds: the same bytes every run.
import math
import random
import sys
import zlib


class Pdf:
    def __init__(self):
        self.objs = []
        self.pages = []
        self.fonts = {}

    def add(self, body):
        self.objs.append(body)
        return len(self.objs)

    def stream(self, head, data, compress=True):
        if compress:
            data = zlib.compress(data, 6)
            head += b" /Filter /FlateDecode"
        return self.add(b"<< " + head + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")

    def font(self, base):
        if base not in self.fonts:
            enc = b"" if base in ("Symbol", "ZapfDingbats") else b" /Encoding /WinAnsiEncoding"
            self.fonts[base] = self.add(b"<< /Type /Font /Subtype /Type1 /BaseFont /" + base.encode() + enc + b" >>")
        return self.fonts[base]

    def page(self, w, h, content, fonts, images=None):
        res = b"<< /Font << " + b" ".join(b"/%s %d 0 R" % (k.encode(), self.font(v)) for k, v in fonts.items()) + b" >>"
        if images:
            res += b" /XObject << " + b" ".join(b"/%s %d 0 R" % (k.encode(), v) for k, v in images.items()) + b" >>"
        res += b" >>"
        c = self.stream(b"", content.encode("latin-1"))
        self.pages.append((w, h, c, res))

    def jpeg(self, path, w, h, gray):
        data = open(path, "rb").read()
        cs = b"/DeviceGray" if gray else b"/DeviceRGB"
        return self.stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace %s "
                           b"/BitsPerComponent 8 /Filter /DCTDecode" % (w, h, cs), data, compress=False)

    def save(self, path):
        tree = len(self.objs) + len(self.pages) + 1
        kids = []
        for w, h, c, res in self.pages:
            kids.append(self.add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %s %s] /Resources %s /Contents %d 0 R >>"
                                 % (tree, fmt(w).encode(), fmt(h).encode(), res, c)))
        assert self.add(b"<< /Type /Pages /Count %d /Kids [%s] >>" % (len(kids), b" ".join(b"%d 0 R" % k for k in kids))) == tree
        cat = self.add(b"<< /Type /Catalog /Pages %d 0 R >>" % tree)
        out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for i, body in enumerate(self.objs):
            offsets.append(len(out))
            out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(self.objs) + 1)
        for o in offsets:
            out += b"%010d 00000 n \n" % o
        out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(self.objs) + 1, cat, xref)
        open(path, "wb").write(out)


def fmt(v):
    s = "%.2f" % v
    return s.rstrip("0").rstrip(".") if "." in s else s


def esc(s):
    return s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


# Advance widths (1/1000 em) of ASCII 32..126 per base-14 font, measured by
# `mutool run` in make_corpus.sh so the justified lines really end flush.
WIDTHS = {}


def load_widths(path):
    for line in open(path):
        name, *ws = line.split()
        WIDTHS[name] = [float(x) for x in ws]


def width(font, size, s):
    ws = WIDTHS[font]
    return sum(ws[ord(ch) - 32] if 32 <= ord(ch) < 127 else 500 for ch in s) * size / 1000


WORDS = ("the of a to in is that for on with as by this we be are it from which can an at or not "
         "space function value theorem proof let given such then there follows order case set map "
         "linear bounded operator measure integral series converges uniformly continuous compact "
         "sequence limit point interval derivative equation solution problem condition result "
         "section chapter consider assume finite infinite vector matrix norm inner product basis "
         "dimension group ring field element subset open closed neighbourhood every some each "
         "therefore hence however moreover clearly similarly example remark definition lemma").split()


# ---------------------------------------------------------------- book
def book(out):
    rnd = random.Random(117)
    W, H = 612, 792                    # letter, LaTeX book margins
    left, right, top, bottom = 133, 478, 680, 130
    tw = right - left
    size, lead = 10, 12
    pdf = Pdf()
    fonts = {"R": "Times-Roman", "I": "Times-Italic", "B": "Times-Bold", "S": "Symbol"}
    state = {"chap": 0, "sec": 0, "eq": 0, "fig": 0, "page": 0}

    def word():
        w = rnd.choice(WORDS)
        r = rnd.random()
        return (w, "I" if r < 0.05 else "B" if r < 0.065 else "R")

    def paragraph():
        n = rnd.randint(40, 140)
        ws = [word() for _ in range(n)]
        ws[0] = (ws[0][0].capitalize(), ws[0][1])
        for i in range(7, n - 1, rnd.randint(9, 16)):
            ws[i] = (ws[i][0] + ("," if rnd.random() < 0.6 else "."), ws[i][1])
        ws[-1] = (ws[-1][0] + ".", ws[-1][1])
        return ws

    def set_lines(ws, indent):
        # Greedy breaking; every line but the last stretched to the measure.
        lines, cur, curw, first = [], [], 0, True
        space = width("Times-Roman", size, " ")
        for w, f in ws:
            ww = width(fonts[f], size, w)
            avail = tw - (indent if first else 0)
            if cur and curw + space + ww > avail:
                lines.append((cur, first, True))
                cur, curw, first = [], 0, False
            curw += (space if cur else 0) + ww
            cur.append((w, f, ww))
        lines.append((cur, first, False))
        return lines

    def draw_line(c, line, y, indent):
        words, first, justify = line
        x0 = left + (indent if first else 0)
        natural = sum(w[2] for w in words)
        gaps = len(words) - 1
        sp = (tw - (x0 - left) - natural) / gaps if justify and gaps else width("Times-Roman", size, " ")
        x = x0
        cur = None
        for w, f, ww in words:
            if f != cur:
                c.append("/%s %d Tf" % (f, size))
                cur = f
            c.append("1 0 0 1 %s %s Tm (%s) Tj" % (fmt(x), fmt(y), esc(w)))
            x += ww + sp

    def formula(c, y):
        # A displayed equation: Symbol glyphs, a fraction, sub/superscripts.
        state["eq"] += 1
        cx = left + tw / 2 - 90
        c.append("BT /S 14 Tf 1 0 0 1 %s %s Tm (\362) Tj" % (fmt(cx), fmt(y - 4)))          # integral
        c.append("/R 7 Tf 1 0 0 1 %s %s Tm (0) Tj 1 0 0 1 %s %s Tm (1) Tj" % (fmt(cx + 5), fmt(y - 10), fmt(cx + 8), fmt(y + 10)))
        c.append("/I %d Tf 1 0 0 1 %s %s Tm (f) Tj /R %d Tf (\\() Tj /I %d Tf (x) Tj /R %d Tf (\\)) Tj" % (size, fmt(cx + 14), fmt(y), size, size, size))
        c.append("/S %d Tf ( d) Tj /I %d Tf (x) Tj /S %d Tf ( = ) Tj ET" % (size, size, size))
        fx = cx + 70
        c.append("BT /S 16 Tf 1 0 0 1 %s %s Tm (\123) Tj" % (fmt(fx), fmt(y - 4)))          # Sigma
        c.append("/I 7 Tf 1 0 0 1 %s %s Tm (n) Tj /S 7 Tf (=0) Tj 1 0 0 1 %s %s Tm (\245) Tj ET" % (fmt(fx - 1), fmt(y - 12), fmt(fx + 3), fmt(y + 11)))
        nx = fx + 18
        c.append("BT /I %d Tf 1 0 0 1 %s %s Tm (a) Tj /I 7 Tf 0 Ts (n) Tj /I %d Tf (x) Tj 4 Ts /I 7 Tf (n) Tj 0 Ts ET" % (size, fmt(nx + 4), fmt(y + 7), size))
        c.append("q 0.4 w %s %s m %s %s l S Q" % (fmt(nx), fmt(y + 3), fmt(nx + 30), fmt(y + 3)))
        c.append("BT /I %d Tf 1 0 0 1 %s %s Tm (n) Tj /R %d Tf (!) Tj ET" % (size, fmt(nx + 9), fmt(y - 7), size))
        c.append("BT /S %d Tf 1 0 0 1 %s %s Tm (+ \141\142 \263 \326) Tj" % (size, fmt(nx + 36), fmt(y)))
        c.append("/I %d Tf (p) Tj /R 7 Tf 4 Ts (2) Tj 0 Ts ET" % size)
        c.append("BT /R %d Tf 1 0 0 1 %s %s Tm ((%d.%d)) Tj ET" % (size, fmt(right - 24), fmt(y), state["chap"], state["eq"]))

    def figure(c, y):
        # A plot: frame, ticks, a dashed grid, thin curves made of Beziers.
        state["fig"] += 1
        x0, y0, pw, ph = left + 40, y - 170, tw - 80, 150
        c.append("q 0.3 w 0 0 0 RG %s %s %s %s re S" % (fmt(x0), fmt(y0), fmt(pw), fmt(ph)))
        c.append("[1 2] 0 d 0.6 G 0.25 w")
        for i in range(1, 5):
            c.append("%s %s m %s %s l S" % (fmt(x0 + pw * i / 5), fmt(y0), fmt(x0 + pw * i / 5), fmt(y0 + ph)))
        c.append("[] 0 d 0 G")
        c.append("BT /R 7 Tf")
        for i in range(6):
            c.append("1 0 0 1 %s %s Tm (%s) Tj" % (fmt(x0 + pw * i / 5 - 4), fmt(y0 - 9), fmt(i * 0.2)))
        c.append("ET")
        for k, (col, freq) in enumerate(((("0 0 0"), 1.0), ("0.1 0.2 0.7", 2.0), ("0.7 0.1 0.1", 3.3))):
            c.append("%s RG %s w" % (col, fmt(0.4 + 0.2 * k)))
            n = 24
            pts = [(x0 + pw * i / n, y0 + ph / 2 + ph * 0.4 * math.exp(-i / n * (1 + k)) * math.sin(freq * 6.28 * i / n + k)) for i in range(n + 1)]
            c.append("%s %s m" % (fmt(pts[0][0]), fmt(pts[0][1])))
            for i in range(1, n + 1):
                (ax, ay), (bx, by) = pts[i - 1], pts[i]
                c.append("%s %s %s %s %s %s c" % (fmt(ax + (bx - ax) / 3), fmt(ay), fmt(bx - (bx - ax) / 3), fmt(by), fmt(bx), fmt(by)))
            c.append("S")
        c.append("Q")
        c.append("BT /B 9 Tf 1 0 0 1 %s %s Tm (Figure %d.%d.) Tj /R 9 Tf ( Damped oscillations for three frequencies.) Tj ET"
                 % (fmt(left + 30), fmt(y0 - 24), state["chap"], state["fig"]))
        return y0 - 40

    pending = []  # words still to set
    total = 117
    for p in range(total):
        state["page"] += 1
        c = []
        y = top
        chapter_start = p % 13 == 0
        if chapter_start:
            state["chap"] += 1
            state["sec"] = state["eq"] = state["fig"] = 0
            c.append("BT /B 20 Tf 1 0 0 1 %s %s Tm (Chapter %d) Tj ET" % (fmt(left), fmt(top - 60), state["chap"]))
            c.append("BT /B 24 Tf 1 0 0 1 %s %s Tm (%s) Tj ET" % (fmt(left), fmt(top - 100), esc(" ".join(w.capitalize() for w in rnd.sample(WORDS, 3)))))
            y = top - 150
        elif p % 13 == 12:
            # The page before a chapter: a short end, then white.
            pass
        else:
            c.append("BT /I 9 Tf 1 0 0 1 %s %s Tm (%s) Tj ET" % (fmt(left), fmt(top + 30), "%d.  %s" % (state["chap"], "ON SPACES AND OPERATORS")))
        fig_page = p % 9 == 4
        eq_pages = p % 3 == 1
        foot = p % 5 == 2
        limit = bottom + (40 if foot else 0)
        short = p % 13 == 12
        if short:
            limit = top - 200
        c.append("BT")
        did_eq = did_fig = False
        while y > limit + lead:
            if not pending:
                if rnd.random() < 0.12 and y < top - 60 and y > limit + 60:
                    state["sec"] += 1
                    y -= 10
                    c.append("/B 12 Tf 1 0 0 1 %s %s Tm (%d.%d  %s) Tj" % (fmt(left), fmt(y), state["chap"], state["sec"],
                             esc(" ".join(w.capitalize() for w in rnd.sample(WORDS, 2)))))
                    y -= 20
                    continue
                if eq_pages and not did_eq and y < top - 120 and y > limit + 60:
                    c.append("ET")
                    formula(c, y - 14)
                    c.append("BT")
                    y -= 40
                    did_eq = True
                    continue
                if fig_page and not did_fig and y > limit + 220:
                    c.append("ET")
                    y = figure(c, y)
                    c.append("BT")
                    did_fig = True
                    continue
                pending = set_lines(paragraph(), 15)
            line = pending.pop(0)
            draw_line(c, line, y, 15)
            y -= lead
        if short:
            pending = []
        c.append("ET")
        if foot:
            c.append("q 0.4 w %s %s m %s %s l S Q" % (fmt(left), fmt(bottom + 30), fmt(left + 120), fmt(bottom + 30)))
            c.append("BT /R 5 Tf 1 0 0 1 %s %s Tm (1) Tj /R 8 Tf 1 0 0 1 %s %s Tm (%s) Tj ET"
                     % (fmt(left), fmt(bottom + 20), fmt(left + 4), fmt(bottom + 17),
                        esc("See the remark after Lemma %d.%d; the " % (state["chap"], p % 7 + 1) + " ".join(rnd.choice(WORDS) for _ in range(9)) + ".")))
        c.append("BT /R %d Tf 1 0 0 1 %s %s Tm (%d) Tj ET" % (size, fmt(W / 2 - 5), fmt(bottom - 30), state["page"]))
        pdf.page(W, H, "\n".join(c) + "\n", fonts)
    pdf.save(out)


# ---------------------------------------------------------------- slides
def slides(out):
    rnd = random.Random(40)
    W, H = 960, 540
    pdf = Pdf()
    fonts = {"H": "Helvetica", "HB": "Helvetica-Bold"}
    themes = [("0.09 0.21 0.42", "0.95 0.76 0.20"), ("0.15 0.45 0.35", "0.96 0.96 0.90"), ("0.55 0.10 0.20", "0.98 0.92 0.85")]

    def circle(cx, cy, r):
        k = 0.5523 * r
        return ("%s %s m %s %s %s %s %s %s c %s %s %s %s %s %s c %s %s %s %s %s %s c %s %s %s %s %s %s c f"
                % tuple(fmt(v) for v in (cx + r, cy, cx + r, cy + k, cx + k, cy + r, cx, cy + r, cx - k, cy + r, cx - r, cy + k,
                                          cx - r, cy, cx - r, cy - k, cx - k, cy - r, cx, cy - r, cx + k, cy - r, cx + r, cy - k, cx + r, cy)))

    def phrase(n):
        s = " ".join(rnd.choice(WORDS) for _ in range(n))
        return s[0].upper() + s[1:]

    for p in range(40):
        dark, accent = themes[(p // 8) % 3]
        c = []
        if p % 8 == 0:
            c.append("%s rg 0 0 %d %d re f" % (dark, W, H))
            c.append("%s rg 0 200 %d 8 re f" % (accent, W))
            c.append("BT 1 g /HB 44 Tf 1 0 0 1 70 300 Tm (%s) Tj /H 28 Tf 1 0 0 1 70 150 Tm (Part %d of the quarterly review) Tj ET"
                     % (esc(phrase(3)), p // 8 + 1))
            c.append("%s rg %s" % (accent, circle(840, 420, 60)))
        else:
            c.append("%s rg 0 450 %d 90 re f" % (dark, W))
            c.append("%s rg 0 442 %d 8 re f" % (accent, W))
            c.append("BT 1 g /HB 40 Tf 1 0 0 1 50 478 Tm (%s) Tj ET" % esc(phrase(3)))
            chart = p % 4 == 3
            n = rnd.randint(3, 5)
            c.append("BT 0.15 g /H 28 Tf")
            for i in range(n):
                c.append("1 0 0 1 90 %d Tm (%s) Tj" % (380 - i * 60, esc(phrase(rnd.randint(2, 4 if chart else 6)))))
            c.append("ET")
            for i in range(n):
                c.append("%s rg %s" % (dark, circle(66, 389 - i * 60, 7)))
            if chart:
                x0, y0 = 560, 70
                c.append("q 0.8 G 0.75 w")
                for g in range(6):
                    c.append("%d %d m %d %d l S" % (x0, y0 + g * 60, x0 + 360, y0 + g * 60))
                c.append("Q")
                for b in range(6):
                    h = rnd.randint(40, 300)
                    c.append("%s rg %d %d 40 %d re f" % (dark if b % 2 else accent, x0 + 15 + b * 58, y0, h))
                    c.append("BT 0.3 g /H 18 Tf 1 0 0 1 %d %d Tm (Q%d) Tj ET" % (x0 + 22 + b * 58, y0 - 24, b + 1))
            elif p % 4 == 1:
                c.append("%s rg 640 120 260 200 re f" % accent)
                c.append("q 1 g 660 140 220 160 re f Q")
                c.append("BT %s rg /HB 36 Tf 1 0 0 1 690 205 Tm (%d%%) Tj ET" % (dark, rnd.randint(12, 96)))
            c.append("BT 0.5 g /H 14 Tf 1 0 0 1 880 20 Tm (%d / 40) Tj ET" % (p + 1))
        pdf.page(W, H, "\n".join(c) + "\n", fonts)
    pdf.save(out)


# ---------------------------------------------------------------- sheet
def sheet(out):
    rnd = random.Random(20)
    W, H = 842, 595
    pdf = Pdf()
    fonts = {"H": "Helvetica", "HB": "Helvetica-Bold"}
    cols, rows = 14, 44
    x0, y0 = 30, 560
    cw0, cw, rh = 94, 51, 12
    for p in range(20):
        c = []
        c.append("0.82 0.87 0.95 rg %d %d %d %d re f" % (x0, y0 - rh, cw0 + cw * (cols - 1), rh))       # header row
        c.append("0.93 0.93 0.93 rg %d %d %d %d re f" % (x0, y0 - rh * rows, cw0, rh * (rows - 1)))     # label column
        for r in (15, 30, rows - 1):
            c.append("0.99 0.95 0.80 rg %d %d %d %d re f" % (x0 + cw0, y0 - rh * (r + 1), cw * (cols - 1), rh))
        c.append("0.6 G 0.25 w")
        for r in range(rows + 1):
            c.append("%d %d m %d %d l" % (x0, y0 - r * rh, x0 + cw0 + cw * (cols - 1), y0 - r * rh))
        for k in range(cols + 1):
            x = x0 + (0 if k == 0 else cw0 + cw * (k - 1))
            c.append("%d %d m %d %d l" % (x, y0, x, y0 - rh * rows))
        c.append("S 0 G 0.5 w %d %d m %d %d l S" % (x0, y0 - rh, x0 + cw0 + cw * (cols - 1), y0 - rh))
        c.append("BT 0 g /HB 7 Tf")
        c.append("1 0 0 1 %d %d Tm (Account) Tj" % (x0 + 3, y0 - 9))
        for k in range(1, cols):
            c.append("1 0 0 1 %d %d Tm (%s %d) Tj" % (x0 + cw0 + cw * (k - 1) + 6, y0 - 9, ("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec Total".split())[k - 1], 2026))
        c.append("/H 6.5 Tf")
        for r in range(1, rows):
            y = y0 - rh * r - 9
            bold = r in (15, 30, rows - 1)
            if bold:
                c.append("/HB 6.5 Tf")
            label = "Total" if bold else "%d %s" % (4000 + p * 50 + r, rnd.choice(WORDS)[:10])
            c.append("1 0 0 1 %d %d Tm (%s) Tj" % (x0 + 3, y, label))
            for k in range(1, cols):
                v = "%s" % format(rnd.randint(0, 9999999) / 100, ",.2f")
                if rnd.random() < 0.08:
                    v = "-" + v
                wv = width("Helvetica", 6.5, v)
                c.append("1 0 0 1 %s %d Tm (%s) Tj" % (fmt(x0 + cw0 + cw * k - 3 - wv), y, v))
            if bold:
                c.append("/H 6.5 Tf")
        c.append("/H 7 Tf 1 0 0 1 %d 20 Tm (Sheet 1, page %d of 20) Tj ET" % (W // 2 - 40, p + 1))
        pdf.page(W, H, "\n".join(c) + "\n", fonts)
    pdf.save(out)


def scan(out, jpegs):
    from PIL import Image
    pdf = Pdf()
    for path in jpegs:
        with Image.open(path) as im:
            w, h, gray = im.width, im.height, im.mode == "L"
        ref = pdf.jpeg(path, w, h, gray)
        pdf.page(612, 792, "q 612 0 0 792 0 0 cm /Im0 Do Q\n", {}, {"Im0": ref})
    pdf.save(out)


if __name__ == "__main__":
    kind, out = sys.argv[1], sys.argv[2]
    if kind == "scan":
        scan(out, sys.argv[3:])
    else:
        load_widths(sys.argv[3])
        {"book": book, "slides": slides, "sheet": sheet}[kind](out)

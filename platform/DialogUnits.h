#pragma once
// Dialog units: dialog layouts are tables in dialog units, placed on screen with the dialog
// font's character size (x: width / 4, y: height / 8), so that the proportions of a layout
// follow its font. The character is that of a Song face: half a Chinese character wide, a
// Chinese character high, whichever CJK face draws it. A scale factor enlarges a whole
// layout, as its font would.

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

// A Song-style CJK font (the family "宋体" of the layouts), chosen by fontconfig among the
// installed ones; where none is installed, a CJK face that is (never a Latin face with the
// Chinese drawn from another). Layouts are measured against it.
QFont SongFont(double pointSize);

// The font the texts of dialogs and the console are drawn in, at the Song font's size: the
// Song face itself, or, where that face draws Latin letters as thin typewriter glyphs beside
// its Chinese (the AR PL faces), a CJK face whose Latin letters match its Chinese (Noto Serif
// CJK, also a Song style). Layouts stay measured against SongFont.
QFont TextFont(double pointSize);

// The text font for fields sized to hold a number of characters: Latin letters of one width,
// half that of a Chinese character, as in the Song face, so that the characters a field was
// laid out for always fit. The Song face itself, or where its Latin letters are thin or of
// different widths, Noto Sans Mono CJK; without that, the system's fixed-pitch face (about
// three fifths of a Chinese character) for the Latin letters.
QFont FixedPitchTextFont(double pointSize);

class CDialogUnits {
public:
    // Units of font, enlarged by dScale (1 keeps the font's own units).
    explicit CDialogUnits(const QFont& font, double dScale = 1.0);
    // Units of a font whose average character width and height are known, in pixels.
    CDialogUnits(int nBaseX, int nBaseY, double dScale = 1.0);

    // Character width and height of the font (half and all of a Chinese character's width;
    // without Chinese, the Latin letters' average width and the line height), in pixels,
    // before scaling.
    int BaseX() const { return m_nBaseX; }
    int BaseY() const { return m_nBaseY; }
    double Scale() const { return m_dScale; }

    int MapX(int x) const;
    int MapY(int y) const;
    QRect MapRect(int x, int y, int w, int h) const;
    QSize MapSize(int w, int h) const;

    // Places widget at the rectangle given in dialog units.
    void Place(QWidget* widget, int x, int y, int w, int h) const;

private:
    int m_nBaseX;
    int m_nBaseY;
    double m_dScale;
};

// The style of a captioned group box, captioned on its frame line; dScale scales the title's
// indent and padding with the font.
QString GroupBoxStyle(double dScale = 1.0);

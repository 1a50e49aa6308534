#pragma once
// Dialog units: dialog layouts are tables in dialog units, placed on screen with the dialog
// font's average character size (x: width / 4, y: height / 8), so that the proportions of
// a layout follow its font.

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

// A Song-style CJK font (the family "宋体" of the layouts), chosen by fontconfig among the
// installed ones.
QFont SongFont(double pointSize);

class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);
    // Units of a font whose average character width and height are known, in pixels.
    CDialogUnits(int nBaseX, int nBaseY);

    // Average character width (of the Latin letters) and height of the font, in pixels.
    int BaseX() const { return m_nBaseX; }
    int BaseY() const { return m_nBaseY; }

    int MapX(int x) const;
    int MapY(int y) const;
    QRect MapRect(int x, int y, int w, int h) const;
    QSize MapSize(int w, int h) const;

    // Places widget at the rectangle given in dialog units.
    void Place(QWidget* widget, int x, int y, int w, int h) const;

private:
    int m_nBaseX;
    int m_nBaseY;
};

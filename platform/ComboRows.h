#pragma once
// The rows of a combo box's drop-down list, sized after the font they show: at least one line
// of the font high, with room above and below, so that the characters of adjacent rows never
// touch and the highlighted row never clips its text.

class QComboBox;
class QFont;

// Height of one drop-down row for font, in pixels.
int ComboRowHeight(const QFont& font);

// Gives the combo's drop-down list such rows. They follow the combo's font when it changes,
// and stay when the combo is made editable or not.
void FitComboRows(QComboBox* pCombo);

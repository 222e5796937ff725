#pragma once
// The host's own pictures, drawn in one style so the tool bar, dialogs and about box match.
#include <QIcon>
#include <QPixmap>

enum class TPicture { Options, ChangePassword, About, Exit, Test, Password, Application };

// A square picture of `size` pixels.
QPixmap DrawPicture(TPicture picture, int size);
QIcon PictureIcon(TPicture picture);
// The about box's tall picture.
QPixmap DrawAboutPicture(int width, int height);

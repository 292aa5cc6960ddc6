#pragma once

#include <QIcon>
#include <QString>

namespace lendora::shell {

// The pictures of the tool bar buttons and menu entries, drawn in code so the desk needs no image
// plugin. `key` is a menu entry key (see menutable.h); a key without a picture gives a null icon.
QIcon shellIcon(const QString& key);

} // namespace lendora::shell

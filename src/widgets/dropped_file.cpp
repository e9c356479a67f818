#include "widgets/dropped_file.h"

#include <QList>
#include <QMimeData>
#include <QUrl>

namespace lumeridge {

QString droppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return {};
    return urls.first().toLocalFile();
}

}  // namespace lumeridge

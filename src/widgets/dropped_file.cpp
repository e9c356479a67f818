/*
 * Reduces a drop's URLs to one local path, which must be found before the drop is accepted and its
 * opening queued.
 */
#include "widgets/dropped_file.h"

#include <QDropEvent>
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

bool takeDroppedFile(QDropEvent* event, QObject* context, const std::function<void(const QString&)>& open) {
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty())
        return false;
    event->acceptProposedAction();
    // The lambda copies open and path because it runs after this function returns; Qt discards the
    // call if context is destroyed first.
    QMetaObject::invokeMethod(
        context, [open, path] {
            if (open)
                open(path);
        },
        Qt::QueuedConnection);
    return true;
}

}  // namespace lumeridge

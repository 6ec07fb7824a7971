#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <type_traits>

// Children looked up by their class. QObject::findChild and findChildren match by the meta-object,
// which a class without Q_OBJECT inherits from its base: asked for such a class they answer with
// any child of that base, and the caller reads an unrelated object as its own. These refuse such a
// class at compile time, as qobject_cast already does; the app's code looks children up only
// through them (a test keeps it so).
namespace ChildLookup {

// A QObject class with its own meta-object.
template <typename T>
concept HasOwnMetaObject = std::is_base_of_v<QObject, std::remove_cv_t<T>>
                           && bool(QtPrivate::HasQ_OBJECT_Macro<std::remove_cv_t<T>>::Value);

// The first child of class T (by name when one is given); null when there is none.
template <HasOwnMetaObject T>
T *find(const QObject *parent, const QString &name = QString(), Qt::FindChildOptions options = Qt::FindChildrenRecursively)
{
    return parent->findChild<T *>(name, options);
}

template <HasOwnMetaObject T>
T *find(const QObject *parent, Qt::FindChildOptions options)
{
    return parent->findChild<T *>(QString(), options);
}

// Every child of class T, in the order QObject::findChildren gives them.
template <HasOwnMetaObject T>
QList<T *> findAll(const QObject *parent, Qt::FindChildOptions options = Qt::FindChildrenRecursively)
{
    return parent->findChildren<T *>(options);
}

template <HasOwnMetaObject T>
QList<T *> findAll(const QObject *parent, const QString &name, Qt::FindChildOptions options = Qt::FindChildrenRecursively)
{
    return parent->findChildren<T *>(name, options);
}

} // namespace ChildLookup

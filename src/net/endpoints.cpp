#include "net/endpoints.h"

#include <QUuid>

namespace zelvan {

QString ReplyFolder() {
    for (const char* name : {"TEMP", "TMPDIR"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QStringLiteral("/tmp");
}

QString ReplyFileName(ReplyFile file) {
    switch (file) {
    case ReplyFile::Equip:
        return QStringLiteral("XmlEquip.xml");
    case ReplyFile::Struct:
        return QStringLiteral("XmlStruct.xml");
    case ReplyFile::VO:
        return QStringLiteral("XmlVO.xml");
    case ReplyFile::CL:
        return QStringLiteral("XmlCL.xml");
    case ReplyFile::SqlVO:
        return QStringLiteral("XmlAXSQLVO.xml");
    case ReplyFile::SqlFrevo:
        return QStringLiteral("XmlAXSQLFrevo.xml");
    case ReplyFile::Insert:
        return QStringLiteral("XmlAXInsert.xml");
    case ReplyFile::Delete:
        return QStringLiteral("XmlAXDelete.xml");
    case ReplyFile::Update:
        return QStringLiteral("XmlAXUpdate.xml");
    case ReplyFile::Search:
        return QStringLiteral("XmlSearch.xml");
    case ReplyFile::Check:
        return QStringLiteral("XmlCheck.xml");
    }
    return {};
}

QString ReplyFilePath(ReplyFile file) {
    return ReplyFolder() + QLatin1Char('/') + ReplyFileName(file);
}

namespace Endpoint {

static const QString kXml = QStringLiteral("?XMLC_OutputFormat=XML");

QString InfoEquip(const QString& baseHRef, const QString& userConcession) {
    return baseHRef + QStringLiteral("AxInfoEquip") + kXml + QStringLiteral("&UserConcession=") +
           userConcession;
}

QString InfoStruct(const QString& baseHRef, const QString& userConcession) {
    return baseHRef + QStringLiteral("AxInfoStruct") + kXml + QStringLiteral("&UserConcession=") +
           userConcession;
}

QString InfoVO(const QString& baseHRef, const QString& idTVO, const QString& idUser) {
    return baseHRef + QStringLiteral("AxInfoVO") + kXml + QStringLiteral("&idTVO=") + idTVO +
           QStringLiteral("&UserID=") + idUser;
}

QString InfoCL(const QString& baseHRef, const QString& idClient, const QString& idUser) {
    return baseHRef + QStringLiteral("AxInfoCL") + kXml + QStringLiteral("&idClient=") + idClient +
           QStringLiteral("&UserID=") + idUser;
}

QString NewRequestKey() {
    return QUuid::createUuid().toString(QUuid::Id128);
}

static QString keyParameter(const QString& key) {
    return QLatin1Char('&') + QString::fromUtf16(kRequestKey) + QLatin1Char('=') +
           (key.isEmpty() ? NewRequestKey() : key);
}

QString Update(const QString& baseHRef, const QString& statement, const QString& requestKey) {
    return baseHRef + QStringLiteral("AxUpdate") + kXml + keyParameter(requestKey) +
           QStringLiteral("&SQLExecute=") + statement;
}

QString Insert(const QString& baseHRef, const QString& statement, const QString& requestKey) {
    return baseHRef + QStringLiteral("AxInsert") + kXml + keyParameter(requestKey) +
           QStringLiteral("&SQLExecute=") + statement;
}

QString ImageOrder(const QString& baseHRef, const QString& orderQuery, const QString& requestKey) {
    return baseHRef + QStringLiteral("AxImageOrder") + kXml + keyParameter(requestKey) +
           QLatin1Char('&') + orderQuery;
}

QString Update(const QString& baseHRef, const QString& statement) {
    return Update(baseHRef, statement, QString());
}

QString Insert(const QString& baseHRef, const QString& statement) {
    return Insert(baseHRef, statement, QString());
}

QString InsertPost(const QString& requestKey) {
    return QString::fromUtf16(kInsertPost) + QLatin1Char('?') + keyParameter(requestKey).mid(1);
}

QString Query(const QString& baseHRef, const QString& sql) {
    return baseHRef + QStringLiteral("AxQuery") + kXml + QStringLiteral("&SQL=") + sql;
}

QString ReportPdf(const QString& baseHRef, const QString& column, const QString& id,
                  const QString& reportName) {
    return baseHRef + QStringLiteral("ReportPDF?rptSelect=") + column + QLatin1Char('=') + id +
           QStringLiteral("&rptName=") + reportName;
}

QString Image(const QString& urlImages, const QString& photoName) {
    return urlImages + photoName + QStringLiteral(".jpg");
}

} // namespace Endpoint

} // namespace zelvan

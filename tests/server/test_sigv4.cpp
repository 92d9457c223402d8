// The request signer against the signatures AWS publishes for its S3 examples (access key
// AKIAIOSFODNN7EXAMPLE, its example secret, us-east-1, 24 May 2013), and the URI encoding the
// canonical request needs.

#include "storage/digest.h"
#include "storage/sigv4.h"

#include <QTest>

namespace {

const zelvan::SigV4Credentials kExampleKey{
    "AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "us-east-1", "s3"};
const char* const kDate = "20130524T000000Z";
const char* const kEmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

} // namespace

Q_DECLARE_METATYPE(zelvan::SigV4Request)

class TestSigV4 : public QObject {
    Q_OBJECT
private slots:
    void awsExamples_data();
    void awsExamples();
    void canonicalRequestOfGetObject();
    void uriEncoding_data();
    void uriEncoding();
};

void TestSigV4::awsExamples_data() {
    QTest::addColumn<zelvan::SigV4Request>("request");
    QTest::addColumn<QString>("authorization");
    const std::string host = "examplebucket.s3.amazonaws.com";

    zelvan::SigV4Request get{"GET", "/test.txt", {}, {}, kEmptyHash};
    get.headers = {{"Host", host},
                   {"Range", "bytes=0-9"},
                   {"x-amz-content-sha256", kEmptyHash},
                   {"x-amz-date", kDate}};
    QTest::newRow("GET object, a range")
        << get
        << "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request,"
           "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date,Signature="
           "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41";

    const std::string body = "Welcome to Amazon S3.";
    const std::string bodyHash = zelvan::hexOf(zelvan::sha256(body));
    zelvan::SigV4Request put{"PUT", zelvan::uriEncode("/test$file.text", true), {}, {}, bodyHash};
    put.headers = {{"Host", host},
                   {"Date", "Fri, 24 May 2013 00:00:00 GMT"},
                   {"x-amz-date", kDate},
                   {"x-amz-storage-class", "REDUCED_REDUNDANCY"},
                   {"x-amz-content-sha256", bodyHash}};
    QTest::newRow("PUT object, a key to encode")
        << put
        << "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request,"
           "SignedHeaders=date;host;x-amz-content-sha256;x-amz-date;x-amz-storage-class,Signature="
           "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd";

    zelvan::SigV4Request lifecycle{"GET", "/", {{"lifecycle", ""}}, {}, kEmptyHash};
    lifecycle.headers = {
        {"Host", host}, {"x-amz-date", kDate}, {"x-amz-content-sha256", kEmptyHash}};
    QTest::newRow("GET bucket lifecycle, a parameter without value")
        << lifecycle
        << "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request,"
           "SignedHeaders=host;x-amz-content-sha256;x-amz-date,Signature="
           "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543";

    // Given out of order: the canonical query sorts them.
    zelvan::SigV4Request list{"GET", "/", {{"prefix", "J"}, {"max-keys", "2"}}, {}, kEmptyHash};
    list.headers = {{"Host", host}, {"x-amz-date", kDate}, {"x-amz-content-sha256", kEmptyHash}};
    QTest::newRow("list objects, sorted parameters")
        << list
        << "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request,"
           "SignedHeaders=host;x-amz-content-sha256;x-amz-date,Signature="
           "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7";
}

void TestSigV4::awsExamples() {
    QFETCH(zelvan::SigV4Request, request);
    QFETCH(QString, authorization);
    QCOMPARE(QString::fromStdString(zelvan::authorizationHeader(request, kExampleKey, kDate)),
             authorization);
}

// The example's intermediate values, so that a fault shows in the step it is in.
void TestSigV4::canonicalRequestOfGetObject() {
    zelvan::SigV4Request get{"GET", "/test.txt", {}, {}, kEmptyHash};
    get.headers = {{"x-amz-date", kDate},
                   {"Range", "  bytes=0-9 "},
                   {"Host", "examplebucket.s3.amazonaws.com"},
                   {"x-amz-content-sha256", kEmptyHash}};
    const std::string canonical = zelvan::canonicalRequest(get);
    QCOMPARE(QString::fromStdString(canonical),
             QStringLiteral("GET\n/test.txt\n\nhost:examplebucket.s3.amazonaws.com\n"
                            "range:bytes=0-9\nx-amz-content-sha256:%1\nx-amz-date:%2\n\n"
                            "host;range;x-amz-content-sha256;x-amz-date\n%1")
                 .arg(kEmptyHash, kDate));
    QCOMPARE(QString::fromStdString(zelvan::stringToSign(canonical, kDate, kExampleKey)),
             QStringLiteral("AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/"
                            "aws4_request\n"
                            "7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972"));
}

void TestSigV4::uriEncoding_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("keepSlash");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unreserved kept") << "AZaz09-_.~" << false << "AZaz09-_.~";
    QTest::newRow("a key's slashes kept") << "photos/V1.jpg" << true << "photos/V1.jpg";
    QTest::newRow("a value's slashes encoded") << "a/b" << false << "a%2Fb";
    QTest::newRow("blank is %20, never +") << "a b+c" << false << "a%20b%2Bc";
    QTest::newRow("upper-case hex, UTF-8 bytes")
        << QString::fromUtf8("é=*") << false << "%C3%A9%3D%2A";
}

void TestSigV4::uriEncoding() {
    QFETCH(QString, text);
    QFETCH(bool, keepSlash);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(zelvan::uriEncode(text.toStdString(), keepSlash)), expected);
}

QTEST_GUILESS_MAIN(TestSigV4)
#include "test_sigv4.moc"

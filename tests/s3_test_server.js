// An S3 server for the tests (npm's @20minutes/s3rver, which checks Signature Version 4), on
// 127.0.0.1 and a free port, with one bucket and the test's own key pair:
//   node s3_test_server.js MODULE DIRECTORY BUCKET ACCESS_KEY SECRET
// Prints "listening PORT". A line "secret NEW" on the standard input gives the key a new
// secret (as when it is rotated at the store), answered by "secret changed".
'use strict';
const [modulePath, directory, bucket, accessKey, secret] = process.argv.slice(2);
const S3rver = require(modulePath);
const { DUMMY_ACCOUNT } = require(modulePath + '/lib/models/account');
DUMMY_ACCOUNT.revokeAccessKey('S3RVER');
DUMMY_ACCOUNT.createKeyPair(accessKey, secret);
new S3rver({
  address: '127.0.0.1',
  port: 0,
  directory,
  silent: true,
  vhostBuckets: false,
  configureBuckets: [{ name: bucket, configs: [] }],
})
  .run()
  .then(({ port }) => console.log('listening ' + port))
  .catch((e) => {
    console.error(e);
    process.exit(1);
  });
require('readline')
  .createInterface({ input: process.stdin })
  .on('line', (line) => {
    const [word, value] = line.split(' ');
    if (word === 'secret' && value) {
      DUMMY_ACCOUNT.createKeyPair(accessKey, value);
      console.log('secret changed');
    }
  });

// The node build's files are the real ones, reached by their real paths
// (NODERAWFS), so that a path means what it means to any other program:
// links are followed by the system, a loop of them fails as it does there,
// and the current folder is the process's.
//
// What that layer leaves out is a file with no positions: a device such as
// /dev/zero or a named pipe. It reads every file at its position, which a
// pipe refuses, and a wait for a file to be readable (poll) finds nothing
// to ask. Such a file gets operations of its own: reads go on from where the
// last one ended, and a wait answers at once, as the read itself waits.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  var real = require('fs');
  // What the real file system says, as this program's error numbers.
  function Calling(action) {
    return function () {
      try {
        return action.apply(this, arguments);
      } catch (e) {
        if (e.code && e.code in ERRNO_CODES) throw new FS.ErrnoError(ERRNO_CODES[e.code]);
        throw e;
      }
    };
  }
  // (With no poll of their own, a wait finds them ready.)
  var unpositioned = {
    read: Calling(function (stream, buffer, offset, length) {
      return real.readSync(stream.nfd, buffer, offset, length, null);
    }),
    write: Calling(function (stream, buffer, offset, length) {
      return real.writeSync(stream.nfd, buffer, offset, length, null);
    }),
    llseek: function () {
      throw new FS.ErrnoError(ERRNO_CODES.ESPIPE);
    },
  };
  // The real file system cuts a name's parts at 255 characters, so that a
  // longer name would open another file; the system refuses it.
  var open = FS.open;
  FS.open = Calling(function (path) {
    if (typeof path == 'string' && path.split('/').some(function (part) {
      return Buffer.byteLength(part) > 255;
    })) {
      throw new FS.ErrnoError(ERRNO_CODES.ENAMETOOLONG);
    }
    var stream = open.apply(this, arguments);
    if (stream.nfd !== undefined) {
      var kind = real.fstatSync(stream.nfd);
      if (!kind.isFile() && !kind.isDirectory()) {
        stream.stream_ops = unpositioned;
        stream.seekable = false;
      }
    }
    return stream;
  });
  // The real file system forgets these files without closing them.
  var close = FS.close;
  FS.close = function (stream) {
    close.apply(this, arguments);
    if (stream.stream_ops === unpositioned) Calling(real.closeSync)(stream.nfd);
  };
});

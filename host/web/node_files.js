// The node build's files: the real file system's folders mounted at their
// own paths, and the current folder the process's, so that a path means
// what it means to any other program.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  var real = require('fs');
  real.readdirSync('/').forEach(function (name) {
    if (name === 'dev' || name === 'proc' || name === 'sys') return;
    var path = '/' + name;
    try {
      if (!real.statSync(path).isDirectory()) return;
    } catch (e) {
      return;
    }
    if (!FS.analyzePath(path).exists) FS.mkdir(path);
    FS.mount(NODEFS, { root: path }, path);
  });
  FS.chdir(process.cwd());
});

// The page's pure logic lives in modules (logic/*.js) that Node's tests load as they are. Each is
// joined in at build time as the value of its `module.exports`, under "./" and its file name, so
// that the `require` the modules and the page's scripts call finds it here too.
const pageModules = new Map();
const require = (name) => {
  if (!pageModules.has(name)) throw new Error("the page has no module " + name);
  return pageModules.get(name);
};

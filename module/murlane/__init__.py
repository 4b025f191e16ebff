"""murlane is its extension module (murlane.so, murlane.pyd): importing
murlane loads that module in this folder's place. The folder is here so
that `python -m murlane` finds __main__.py, which runs the command.

The extension is looked for beside this folder, where an installation puts
both, then along the rest of the path (a source tree run as it is).
"""
import os
import sys


def _extension():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folders = [here] + [os.path.abspath(p or os.curdir) for p in sys.path if os.path.abspath(p or os.curdir) != here]
    if sys.version_info[0] < 3:
        import imp
        suffixes = [s for s, _, kind in imp.get_suffixes() if kind == imp.C_EXTENSION]
    else:
        from importlib.machinery import EXTENSION_SUFFIXES as suffixes
    for folder in folders:
        for suffix in suffixes:
            path = os.path.join(folder, "murlane" + suffix)
            if os.path.isfile(path):
                return path
    raise ImportError("no murlane extension module beside %s or on the path" % here)


def _load(path, package):
    if sys.version_info[0] < 3:
        import imp
        # Python 2 fills the module being imported, this one, with the
        # extension's names.
        return imp.load_dynamic("murlane", path)
    from importlib.machinery import ExtensionFileLoader, ModuleSpec
    loader = ExtensionFileLoader("murlane", path)
    module_spec = ModuleSpec("murlane", loader, origin=path)
    module_spec.submodule_search_locations = [package]
    module = loader.create_module(module_spec)
    loader.exec_module(module)
    module.__spec__, module.__loader__ = module_spec, loader
    return module


# Before the load: under Python 2 it gives this module the extension's file.
_package = os.path.dirname(os.path.abspath(__file__))
_module = _load(_extension(), _package)
_module.__path__ = [_package]
sys.modules["murlane"] = _module
# Under Python 2 these names would stay among the module's own.
del _module, _package, _extension, _load, os, sys

"""Builds murlane for this interpreter: the extension module, with the
default engine and the bundled voices in murlane.libs beside it, the type
stubs (murlane-stubs) and the murlane command. pip runs it through
pyproject.toml:

    python -m pip install .

It reads its version and sources from project.txt, as CMakeLists.txt does,
and needs a C++17 compiler.
"""
import glob
import os
import platform
import re
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.install import install

WINDOWS = sys.platform == "win32"
# The engine's vector unit, as CMakeLists.txt chooses it.
X86 = re.match(r"^(x86_64|AMD64|amd64|x86|i[3-6]86)$", platform.machine()) is not None


sys.path.insert(0, "packaging")
from metadata import COMMAND, FIELDS, PROJECT, PYTHON_FILES  # noqa: E402

for _name in ("module_runpath_elf", "module_link_flags_elf", "engine_link_flags_elf"):
    PROJECT[_name] = [v.replace("@bundle_folder@", PROJECT["bundle_folder"][0]).replace("@source_dir@", ".")
                      for v in PROJECT[_name]]
BUNDLE = PROJECT["bundle_folder"][0]
LIBRARY = PROJECT["library_windows" if WINDOWS else "library_posix"][0]
DICTIONARY_LIBRARY = PROJECT["dictionary_library_windows" if WINDOWS else "dictionary_library_posix"][0]
DICTIONARY_FOLDER = PROJECT["dictionary_folder_windows" if WINDOWS else "dictionary_folder_posix"][0]


def _bdist_wheel():
    """setuptools' own bdist_wheel, else the wheel package's, else one of
    this project's for interpreters that have neither (2.7, 3.6); on Linux
    tagged with the oldest manylinux policy the built binaries meet."""
    try:
        from setuptools.command.bdist_wheel import bdist_wheel as base
    except ImportError:
        try:
            from wheel.bdist_wheel import bdist_wheel as base
        except ImportError:
            from wheel_fallback import bdist_wheel as base

    class bdist_wheel(base):
        def get_tag(self):
            python, abi, platform_tag = base.get_tag(self)
            if platform_tag.startswith("linux_"):
                import manylinux
                binaries = [f for f in self.get_finalized_command("build_ext").get_outputs()
                            if os.path.isfile(f) and manylinux.is_elf(f)]
                policy = manylinux.oldest_policy(binaries)
                if policy is not None:
                    platform_tag = policy + platform_tag[len("linux"):]
            return python, abi, platform_tag

    return bdist_wheel


class build_module(build_ext):
    """Builds the module, and puts the default engine (the synthesizer
    library the module loads) and the bundled voices in the bundle folder."""

    def finalize_options(self):
        # The sources need GCC's C++17 and vector extensions: on Windows,
        # mingw-w64's compiler unless another is asked for.
        if WINDOWS and self.compiler is None:
            self.compiler = "mingw32"
        build_ext.finalize_options(self)

    def get_libraries(self, ext):
        """distutils before Python 3.8 links libpython into the module where
        the interpreter is a shared build; the interpreter that imports the
        module has its symbols, whichever way it was built."""
        if WINDOWS:
            return build_ext.get_libraries(self, ext)
        return ext.libraries

    def build_extensions(self):
        if not WINDOWS:
            self.link_as_wheels_are()
        build_ext.build_extensions(self)

    def link_as_wheels_are(self):
        """Drops the search paths that the interpreter's own link command
        carries (pyenv's names its lib folder): a builder's folder would
        leak into every wheel, and a library there would win over the one
        beside the module. Strips the binaries, as wheels on the index are."""
        for name in ("linker_so", "linker_so_cxx"):
            command = getattr(self.compiler, name, None)
            if command:
                kept = [a for a in command if not a.startswith(("-Wl,-rpath", "-Wl,-R", "-Wl,--rpath"))]
                setattr(self.compiler, name, kept + ["-s"])

    def run(self):
        build_ext.run(self)
        bundle = os.path.join(self.build_lib, BUNDLE)
        self.mkpath(bundle)
        for voice in self.bundled_voices():
            self.copy_file(voice, bundle)
        self.build_engine(bundle)

    def bundled_voices(self):
        return sorted(glob.glob(PROJECT["voices"][0]))

    def get_outputs(self):
        """The bundle folder's files too: an installation by setup.py
        install records only these outputs, and pip uninstalls only what
        was recorded."""
        bundle = os.path.join(self.build_lib, BUNDLE)
        names = [os.path.basename(v) for v in self.bundled_voices()] + [LIBRARY]
        return build_ext.get_outputs(self) + [os.path.join(bundle, n) for n in names]

    def build_engine(self, bundle):
        objects = self.compiler.compile(
            PROJECT["engine"] + PROJECT["engine_windows" if WINDOWS else "engine_posix"]
            + PROJECT["engine_x86" if X86 else "engine_other_processors"] + PROJECT["engine_library"],
            output_dir=self.build_temp, include_dirs=["."],
            # Its own file name, for the message that a voice is the real library's.
            macros=[("MURLANE_LIBRARY_FILE", '"%s"' % LIBRARY)],
            extra_postargs=compile_args + ([] if WINDOWS else ["-fPIC"]) + ["-fvisibility=hidden"]
            + PROJECT["engine_compile_flags"]
            + (PROJECT["engine_compile_flags_x86_32"] if X86 and sys.maxsize < 2 ** 32 else []))
        # Exactly the entry points and the engine's own, as the CMake build
        # exports them: the compiler writes the .def file on Windows.
        names = PROJECT["entry_points"] + PROJECT["engine_entry_points"]
        if WINDOWS:
            exports, flags = names, PROJECT["export_link_flags_windows"] + PROJECT["link_flags_windows"]
        else:
            script = os.path.join(self.build_temp, "engine.map")
            with open(script, "w") as f:
                f.write("{ global: %s; local: *; };\n" % "; ".join(names))
            exports, flags = None, ["-Wl,--version-script=" + script] + PROJECT["engine_link_flags_elf"]
        self.compiler.link_shared_object(objects, LIBRARY, output_dir=bundle, target_lang="c++",
                                         export_symbols=exports, extra_postargs=flags)


class install_module(install):
    """Debian's setuptools (from python3-setuptools-whl, which gives offline
    interpreters a setuptools) asks the install command for two options
    that only Debian's own distutils defines; unset, they change nothing."""

    def initialize_options(self):
        install.initialize_options(self)
        for option in ("install_layout", "prefix_option"):
            if not hasattr(self, option):
                setattr(self, option, None)


compile_args = ["-std=c++17"]
if WINDOWS:
    link_args = PROJECT["link_flags_windows"]
else:
    link_args = ["-Wl,-rpath," + ":".join(PROJECT["module_runpath_elf"])] + PROJECT["module_link_flags_elf"]

options = dict(FIELDS, **PYTHON_FILES)
setup(
    ext_modules=[
        Extension(
            "murlane",
            sources=PROJECT["module"] + PROJECT["frontend"] + PROJECT["core_windows" if WINDOWS else "core_posix"]
            + PROJECT["core"],
            include_dirs=["."],
            language="c++",
            define_macros=[("MURLANE_VERSION", '"%s"' % PROJECT["version"][0]),
                           ("MURLANE_BUNDLE_FOLDER", '"%s"' % BUNDLE),
                           ("MURLANE_LIBRARY_FILE", '"%s"' % LIBRARY),
                           ("MURLANE_DICTIONARY_FILE", '"%s"' % DICTIONARY_LIBRARY),
                           ("MURLANE_DICTIONARY_FOLDER", '"%s"' % DICTIONARY_FOLDER)],
            extra_compile_args=compile_args,
            extra_link_args=link_args,
            libraries=[] if WINDOWS else ["dl"],
        )
    ],
    entry_points=COMMAND,
    cmdclass={"build_ext": build_module, "install": install_module, "bdist_wheel": _bdist_wheel()},
    zip_safe=False,
    **options
)

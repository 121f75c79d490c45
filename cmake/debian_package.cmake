# The Debian package: `cpack -G DEB` in the build folder writes tessivo_VERSION_ARCH.deb with
# everything `cmake --install` puts in place, under /usr.
set(CPACK_PACKAGE_NAME tessivo)
set(CPACK_PACKAGE_VENDOR "The Tessivo developers")
set(CPACK_PACKAGE_CONTACT "Tessivo maintainers <maintainers@users.noreply.c-seed-1933d98f.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "MIDI file player that shows the instrument on every channel")
# Lines as the control file shows them, below 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Tessivo plays Standard MIDI Files through a built-in FluidSynth synthesizer"
  "or an ALSA sequencer port. While a song plays, it shows the song's text, the"
  "MIDI standard the song asks for (GM, GS, XG, TG300B, XG-VL, GM2) and the name"
  "and picture of the instrument on every channel."
  ""
  "tessivo-scan prints the same analysis of MIDI files on the command line, as"
  "text or as JSON.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package carries the programs without their debugging information.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TESSIVO_HOMEPAGE})
# The libraries come from what the programs link (dpkg-shlibdeps); the SoundFont is a file the
# built-in synthesizer opens, which no link shows.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fluid-soundfont-gm | sf2-soundfont-gm")

include(CPack)

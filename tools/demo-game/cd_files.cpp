// The files of the CD image: the film player and the films.  The launcher
// plays the four intro films; the game plays its opening film once and its
// interlude films in a cycle, all through the player in D:\FMV.
#include "tools/demo-game/cd_parts.h"

namespace demo {

void write_cd_files(Folder& cd) {
    cd.add("FMV/PLAY.EXE", player_executable());
    std::vector<std::string> films = kIntroFilms;
    films.push_back(kOpeningFilm);
    films.insert(films.end(), kInterludeFilms.begin(), kInterludeFilms.end());
    for (const std::string& name : films) cd.add("FMV/" + name + ".AVI", make_film(name, kFilmSeconds, true).avi);
}

}  // namespace demo

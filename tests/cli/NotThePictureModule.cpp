// A loadable library that is not the picture module: it lacks the module's function.
extern "C" int korvane_not_the_picture_module();

extern "C" int korvane_not_the_picture_module()
{
    return 0;
}

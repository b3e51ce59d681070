/* A program whose only purpose is its version resource (qvversioned.rc). */
int main(void) {
    return 0;
}

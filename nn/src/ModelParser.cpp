/*
 * Turns a parsed JSON document into a chain of layers and hands it to Model. parseModel() walks
 * the "layers" array while tracking the width of the data, and passes each entry to the reader
 * function for its type. Those functions take sizes, vectors and matrices through a LayerReader,
 * which checks type, length and range before a value is used and throws ModelError with the
 * layer's position in front. Weights are stored in the file as inputs by outputs and are
 * transposed on the way in.
 */
#include "korva/nn/ModelParser.h"

#include "korva/nn/Activation.h"
#include "korva/nn/Conv1DLayer.h"
#include "korva/nn/DenseLayer.h"
#include "korva/nn/GruLayer.h"
#include "korva/nn/LstmLayer.h"

#include <cfloat>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace korva::nn {

namespace {

using nlohmann::json;

// Limits that keep a hostile or mistaken file from asking for absurd memory.
constexpr long long maxVectorSize = 1 << 16;
// Caps (kernel_size - 1) * dilation * inputs for one convolution, about 16.8 million values.
constexpr long long maxHistoryValues = 1 << 24;

/** Reads the parts of one layer object, prefixing every error with the layer. */
class LayerReader {
public:
    explicit LayerReader(std::string errorPrefix) : prefix(std::move(errorPrefix)) {}

    // Lets parseModel() begin with the index alone and add the type once that has been read.
    void setPrefix(std::string errorPrefix) { prefix = std::move(errorPrefix); }

    // Being noreturn, it lets callers use an iterator or value right after the check that calls
    // it.
    [[noreturn]] void fail(const std::string& what) const { throw ModelError(prefix + what); }

    /** A positive integer size, from a number or from the last element of an array. */
    int readSize(const json& value, const std::string& where, bool allowBareNumber) const
    {
        // Only the last element of an array is looked at, so [null, 64] gives 64 whatever stands
        // before it.
        const json* element = &value;
        if (value.is_array()) {
            if (value.empty()) fail(where + " is an empty array");
            element = &value.back();
        } else if (!allowBareNumber) {
            fail(where + " must be an array, found " + value.type_name());
        }
        if (!element->is_number()) fail(where + " must end in a number, found " + element->type_name());
        const double number = element->get<double>();
        // Comparing as a double lets 8.0 pass as 8 and refuses 8.5. The range must be checked
        // before the cast, which is undefined for a value that does not fit an int.
        if (number != std::floor(number) || number < 1 || number > maxVectorSize)
            fail(where + " must be a whole number from 1 to " + std::to_string(maxVectorSize) + ", found "
                 + element->dump());
        return static_cast<int>(number);
    }

    float readNumber(const json& value, const std::string& where) const
    {
        return readNumber(value, [&where] { return where; });
    }

    /** The same, with the value's place given as a function called only for the error
        message: a weight matrix has thousands of numbers and no place is needed for them
        unless one is wrong. */
    template <typename Place, typename = std::enable_if_t<std::is_invocable_v<const Place&>>>
    float readNumber(const json& value, const Place& where) const
    {
        if (!value.is_number()) fail(where() + " must be a number, found " + value.type_name());
        const double number = value.get<double>();
        // Written as a negated <= so that NaN fails too. Without the check, a double beyond
        // FLT_MAX could not be narrowed to a finite float.
        if (!(std::fabs(number) <= FLT_MAX)) fail(where() + " is out of range for a float: " + value.dump());
        return static_cast<float>(number);
    }

    // Returns the same value it was given, so a call can be used in place of the element it
    // checks.
    const json& readArray(const json& value, std::size_t expectedSize, const std::string& where) const
    {
        return readArray(value, expectedSize, [&where] { return where; });
    }

    /** The same, with the place given as a function called only for the error message. */
    template <typename Place, typename = std::enable_if_t<std::is_invocable_v<const Place&>>>
    const json& readArray(const json& value, std::size_t expectedSize, const Place& where) const
    {
        if (!value.is_array()) fail(where() + " must be an array, found " + value.type_name());
        if (value.size() != expectedSize)
            fail(where() + " has " + std::to_string(value.size()) + " entries, expected " + std::to_string(expectedSize));
        return value;
    }

    Eigen::VectorXf readVector(const json& value, int size, const std::string& where) const
    {
        // The length must be checked first: the loop below indexes the JSON array, and nlohmann's
        // const operator[] does not check bounds.
        readArray(value, static_cast<std::size_t>(size), where);
        Eigen::VectorXf result(size);
        for (int i = 0; i < size; ++i)
            result[i] = readNumber(value[static_cast<std::size_t>(i)], [&] { return indexed(where, i); });
        return result;
    }

    /** Reads value[rows][cols] and returns it transposed (cols x rows), the
        orientation in which the layers multiply. */
    Eigen::MatrixXf readTransposed(const json& value, int rows, int cols, const std::string& where) const
    {
        readArray(value, static_cast<std::size_t>(rows), where);
        // With 2 rows and 3 cols, [[a,b,c],[d,e,f]] becomes a 3 x 2 matrix whose columns are a,b,c
        // and d,e,f, so f at value[1][2] lands in result(2, 1).
        Eigen::MatrixXf result(cols, rows);
        for (int r = 0; r < rows; ++r) {
            const json& row = readArray(value[static_cast<std::size_t>(r)], static_cast<std::size_t>(cols),
                                        [&] { return indexed(where, r); });
            for (int c = 0; c < cols; ++c)
                result(c, r) = readNumber(row[static_cast<std::size_t>(c)], [&] { return indexed(indexed(where, r), c); });
        }
        return result;
    }

    // Builds the place shown in messages: "weights[0]" with index 2 gives "weights[0][2]", and
    // calls can be nested for deeper levels.
    static std::string indexed(const std::string& where, int index)
    {
        return where + "[" + std::to_string(index) + "]";
    }

private:
    std::string prefix;
};

// Does no bounds check, so requireWeightCount() has to run first. The element may be of any JSON
// type; the reader that receives it checks that.
const json& weightArray(const json& weights, std::size_t index)
{
    return weights[index];
}

// Expects weights to be an array already, which parseModel() ensures before calling any layer
// reader.
void requireWeightCount(const LayerReader& reader, const json& weights, std::size_t minimum, std::size_t maximum)
{
    if (weights.size() >= minimum && weights.size() <= maximum) return;
    const std::string expected = minimum == maximum
                                     ? std::to_string(minimum)
                                     : std::to_string(minimum) + " or " + std::to_string(maximum);
    reader.fail("\"weights\" holds " + std::to_string(weights.size()) + " arrays, expected " + expected);
}

std::unique_ptr<Layer> readDense(const LayerReader& reader, const json& weights, int inputs, int outputs,
                                 bool timeDistributed)
{
    requireWeightCount(reader, weights, 1, 2);
    Eigen::MatrixXf matrix = reader.readTransposed(weightArray(weights, 0), inputs, outputs, "weights[0]");
    // One weight array means a layer without bias, which is given zeros so that DenseLayer
    // receives a full bias vector either way.
    Eigen::VectorXf bias = weights.size() > 1 ? reader.readVector(weightArray(weights, 1), outputs, "weights[1]")
                                              : Eigen::VectorXf::Zero(outputs);
    return std::make_unique<DenseLayer>(std::move(matrix), std::move(bias), timeDistributed);
}

std::unique_ptr<Layer> readConv1D(const LayerReader& reader, const json& layer, const json& weights, int inputs,
                                  int outputs)
{
    const auto kernelKey = layer.find("kernel_size");
    if (kernelKey == layer.end()) reader.fail("\"kernel_size\" is missing");
    const auto dilationKey = layer.find("dilation");
    if (dilationKey == layer.end()) reader.fail("\"dilation\" is missing");
    const int kernelSize = reader.readSize(*kernelKey, "\"kernel_size\"", true);
    const int dilation = reader.readSize(*dilationKey, "\"dilation\"", true);
    // Widened before multiplying: each factor can reach 65536, so the product could overflow an
    // int but fits 64 bits. Kernel size 3, dilation 512 and 8 inputs give 2 * 512 * 8 = 8192
    // values.
    const long long historyValues = (static_cast<long long>(kernelSize) - 1) * dilation * inputs;
    if (historyValues > maxHistoryValues)
        reader.fail("kernel_size " + std::to_string(kernelSize) + " with dilation " + std::to_string(dilation)
                    + " needs a history longer than supported");

    requireWeightCount(reader, weights, 2, 2);
    const json& kernel = reader.readArray(weightArray(weights, 0), static_cast<std::size_t>(kernelSize), "weights[0]");
    std::vector<Eigen::MatrixXf> taps;
    taps.reserve(static_cast<std::size_t>(kernelSize));
    // Each kernel[t] is an inputs by outputs matrix of its own, and taps keeps them in file order.
    for (int t = 0; t < kernelSize; ++t)
        taps.push_back(reader.readTransposed(kernel[static_cast<std::size_t>(t)], inputs, outputs,
                                             LayerReader::indexed("weights[0]", t)));
    Eigen::VectorXf bias = reader.readVector(weightArray(weights, 1), outputs, "weights[1]");
    return std::make_unique<Conv1DLayer>(std::move(taps), std::move(bias), dilation);
}

std::unique_ptr<Layer> readGru(const LayerReader& reader, const json& weights, int inputs, int units)
{
    requireWeightCount(reader, weights, 3, 3);
    // The three gate blocks lie side by side in each file row and become stacked rows once
    // transposed. With 8 units, both matrices and both biases have 24 rows.
    const int gateRows = 3 * units;
    Eigen::MatrixXf kernel = reader.readTransposed(weightArray(weights, 0), inputs, gateRows, "weights[0]");
    Eigen::MatrixXf recurrent = reader.readTransposed(weightArray(weights, 1), units, gateRows, "weights[1]");
    const json& bias = weightArray(weights, 2);
    // Caught here to give a clearer message than the length check below would. The empty test must
    // come before front(), which is undefined on an empty array.
    if (bias.is_array() && !bias.empty() && bias.front().is_number())
        reader.fail("weights[2] is a one-dimensional bias, which is not supported (expected [2][" +
                    std::to_string(gateRows) + "])");
    reader.readArray(bias, 2, "weights[2]");
    Eigen::VectorXf inputBias = reader.readVector(bias[0], gateRows, "weights[2][0]");
    Eigen::VectorXf recurrentBias = reader.readVector(bias[1], gateRows, "weights[2][1]");
    return std::make_unique<GruLayer>(std::move(kernel), std::move(recurrent), std::move(inputBias),
                                      std::move(recurrentBias));
}

std::unique_ptr<Layer> readLstm(const LayerReader& reader, const json& weights, int inputs, int units)
{
    requireWeightCount(reader, weights, 3, 3);
    // Four gate blocks here, so 8 units give 32 rows. Unlike the GRU, there is a single bias
    // vector, shared by the input and recurrent terms.
    const int gateRows = 4 * units;
    Eigen::MatrixXf kernel = reader.readTransposed(weightArray(weights, 0), inputs, gateRows, "weights[0]");
    Eigen::MatrixXf recurrent = reader.readTransposed(weightArray(weights, 1), units, gateRows, "weights[1]");
    Eigen::VectorXf bias = reader.readVector(weightArray(weights, 2), gateRows, "weights[2]");
    return std::make_unique<LstmLayer>(std::move(kernel), std::move(recurrent), std::move(bias));
}

// A missing key and an empty name both mean no activation layer, while a name that
// activationFromName() does not know is an error.
std::optional<ActivationFunction> readActivation(const LayerReader& reader, const json& layer)
{
    const auto key = layer.find("activation");
    if (key == layer.end()) return std::nullopt;
    if (!key->is_string()) reader.fail("\"activation\" must be a string, found " + std::string(key->type_name()));
    const auto& name = key->get_ref<const std::string&>();
    if (name.empty()) return std::nullopt;
    const auto function = activationFromName(name);
    if (!function) reader.fail("unknown activation \"" + name + "\"");
    return function;
}

// The reference returned points into document, so it is valid only as long as the document is.
const json& requireTopLevelArray(const json& document, const char* key)
{
    const auto found = document.find(key);
    if (found == document.end() || !found->is_array())
        throw ModelError(std::string("model: \"") + key + "\" is missing or not an array");
    return *found;
}

} // namespace

std::unique_ptr<Model> parseModel(const json& document, bool debug, std::ostream& listing)
{
    if (!document.is_object()) throw ModelError("model: the document is not a JSON object");
    const json& inShape = requireTopLevelArray(document, "in_shape");
    const json& layers = requireTopLevelArray(document, "layers");
    const int inputSize = LayerReader("model: ").readSize(inShape, "\"in_shape\"", false);
    if (layers.empty()) throw ModelError("model: \"layers\" is empty");

    if (debug) listing << "# dimensions: " << inputSize << '\n';

    std::vector<std::unique_ptr<Layer>> built;
    // Width of the data reaching the next layer. It sizes that layer's weights, which keeps the
    // chain Model requires. With input size 1, a dense relu layer of 8, a gru of 4 and a dense of
    // 1, it goes 1, 8, 4, 1 and built ends with four layers.
    int currentSize = inputSize;
    for (std::size_t index = 0; index < layers.size(); ++index) {
        const json& layer = layers[index];
        const std::string position = "layers[" + std::to_string(index) + "]";
        LayerReader reader(position + ": ");
        if (!layer.is_object()) reader.fail("is not an object");

        const auto typeKey = layer.find("type");
        if (typeKey == layer.end() || !typeKey->is_string()) reader.fail("\"type\" is missing or not a string");
        const auto& type = typeKey->get_ref<const std::string&>();
        // From here messages read like "layers[2] (gru): ...".
        reader.setPrefix(position + " (" + type + "): ");

        const auto shapeKey = layer.find("shape");
        if (shapeKey == layer.end()) reader.fail("\"shape\" is missing");
        // Read before the type is matched, so an entry of unknown type must still have a valid
        // "shape" and a "weights" array.
        const int outputSize = reader.readSize(*shapeKey, "\"shape\"", false);
        const auto weightsKey = layer.find("weights");
        if (weightsKey == layer.end() || !weightsKey->is_array())
            reader.fail("\"weights\" is missing or not an array");
        const json& weights = *weightsKey;

        // Written before the weights are read, so the listing also names skipped layers and one
        // that then fails.
        if (debug) listing << "Layer: " << type << '\n' << "  Dims: " << outputSize << '\n';

        std::unique_ptr<Layer> parsed;
        bool takesActivation = true;
        if (type == "dense" || type == "time-distributed-dense") {
            parsed = readDense(reader, weights, currentSize, outputSize, type != "dense");
        } else if (type == "conv1d") {
            parsed = readConv1D(reader, layer, weights, currentSize, outputSize);
        } else if (type == "gru") {
            parsed = readGru(reader, weights, currentSize, outputSize);
            // An "activation" key on a recurrent layer is neither applied nor checked, since
            // GruLayer and LstmLayer have their sigmoid and tanh built in.
            takesActivation = false;
        } else if (type == "lstm") {
            parsed = readLstm(reader, weights, currentSize, outputSize);
            takesActivation = false;
        } else {
            // Unknown types are skipped; the data passes on unchanged, so the
            // next layer still takes this layer's input size.
            continue;
        }

        const auto activation = takesActivation ? readActivation(reader, layer) : std::nullopt;
        built.push_back(std::move(parsed));
        if (activation) {
            // The activation becomes a layer of its own with equal input and output size, so
            // positions in built can run ahead of those in the file.
            built.push_back(std::make_unique<ActivationLayer>(*activation, outputSize));
            if (debug) listing << "  activation: " << activationName(*activation) << '\n';
        }
        currentSize = outputSize;
    }

    if (debug) listing.flush();
    // Reached when every entry was skipped; Model must not be given an empty list.
    if (built.empty()) throw ModelError("model: none of the layers has a supported type");
    return std::make_unique<Model>(inputSize, std::move(built));
}

std::unique_ptr<Model> parseModel(const json& document, bool debug)
{
    return parseModel(document, debug, std::cout);
}

} // namespace korva::nn
